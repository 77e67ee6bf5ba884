-- Why an agent suggested the capability, shown on the card.
alter table capability_attachment add column rationale text;
