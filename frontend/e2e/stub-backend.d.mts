// Types of the stand-in back end for the unit tests that reuse its answers.
export interface StubDoc {
  doc_id: string;
  rel_path: string;
  title: string;
  body: string;
  archived?: boolean;
}
export interface StubState {
  spaces: { project_id: string; kind: string; name: string }[];
  docs: Record<string, StubDoc[]>;
  files: Record<string, { rel_path: string }[]>;
  order: Record<string, unknown[]>;
  calls: string[];
  user?: unknown;
}
export function seed(): StubState;
export function answer(state: StubState, cmd: string, args: Record<string, unknown>): unknown;
export function startStub(distDir: string, state?: StubState): Promise<{ url: string; state: StubState; close: () => void }>;
