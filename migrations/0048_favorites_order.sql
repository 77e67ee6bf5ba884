-- Manual order within the Favourites band; null sorts after explicitly ordered favourites.
alter table tree_order add column fav_position int;
