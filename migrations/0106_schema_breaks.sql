-- The downgrade contract. A migration that takes something away (a dropped table or column, a rename,
-- a relaxed NOT NULL that older queries read as non-null) inserts its own version here with a one-line
-- reason. An older build that finds a newer version here offers a rebuild of the index; a newer
-- version without a row only added, and the older build boots on it.
create table schema_breaks (
    version bigint primary key,
    reason text not null
);
