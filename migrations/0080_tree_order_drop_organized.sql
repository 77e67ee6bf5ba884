alter table tree_order drop column organized;
