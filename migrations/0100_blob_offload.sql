-- Files whose bytes travel as blobs: the content address and whether the upload is confirmed.
alter table files add column blob_sha256 text;
alter table files add column blob_uploaded boolean not null default false;
