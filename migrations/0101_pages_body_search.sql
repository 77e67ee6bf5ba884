-- Only the full-text vector of the body (configuration "simple": no stemming, no stop words); the
-- prose itself is never stored.

alter table pages add column body_tsv tsvector;

create index pages_body_tsv on pages using gin (body_tsv);
