-- What only this machine has, put back on top of the cloud's tree by the next adopt.
alter table projects add column adopt_keep_paths text[];
