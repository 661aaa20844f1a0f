// A library view left and opened again while the saves of the one before are still on their way.
import { describe, expect, it } from 'vitest';
import type { ReactElement } from 'react';
import { fireEvent, render, screen } from '@testing-library/react';
import { useLibraryHost } from './libraryFixture';
import { DocumentsView } from '../../src/views/documents/DocumentsView';
import { WorkspaceView } from '../../src/views/workspace/WorkspaceView';

const lib = useLibraryHost();
const { ctx, advance, stored } = lib;

interface Case {
  view: string;
  render(): ReactElement;
  collection: string;
  seed: Record<string, unknown>;
  textField: string;
  textKey: string;
}

const cases: Case[] = [
  {
    view: 'Documents',
    render: () => <DocumentsView />,
    collection: 'documents',
    seed: { title: 'Brief', text: 'old', source: 'Created manually' },
    textField: 'Paste or type the document text.',
    textKey: 'text',
  },
  {
    view: 'Personal Workspace',
    render: () => <WorkspaceView />,
    collection: 'notes',
    seed: { title: 'Brief', body: 'old', kind: 'note' },
    textField: 'Write your notes here.',
    textKey: 'body',
  },
];

describe.each(cases)('$view opened again within the save delay on a slow host', (c) => {
  const field = () => screen.getByPlaceholderText(c.textField) as HTMLTextAreaElement;
  const choose = async () => {
    fireEvent.click(screen.getByText('Brief').closest('button')!);
    await advance();
  };
  const storedText = () => (stored(c.collection, 'r') as Record<string, string>)[c.textKey];

  it('shows the words typed last before leaving, and typing there keeps them', async () => {
    lib.seed(c.collection, 'r', c.seed, Date.now() - 1000);
    const first = render(c.render());
    await advance();
    await choose();
    // The first save is stored but its answer is slow, so the save queued behind it waits.
    const answer = ctx.host.holdAnswer('doc_put');
    fireEvent.change(field(), { target: { value: 'first words' } });
    await advance(400);
    fireEvent.change(field(), { target: { value: 'first words and the last ones' } });
    first.unmount();

    render(c.render());
    await advance();
    answer();
    await advance();
    await choose();
    expect(field().value).toBe('first words and the last ones');
    fireEvent.change(field(), { target: { value: 'first words and the last ones, more' } });
    await advance(400);
    await advance();
    expect(storedText()).toBe('first words and the last ones, more');
  });

  it('after a delete the host refuses once the view is left, shows the words written back, and typing goes on from them', async () => {
    lib.seed(c.collection, 'r', c.seed, Date.now() - 1000);
    const first = render(c.render());
    await advance();
    await choose();
    fireEvent.change(field(), { target: { value: 'typed before the delete' } });
    ctx.host.dialogAnswers.push(true);
    ctx.host.fail('doc_delete', 'database is locked', 1);
    const refused = ctx.host.holdAnswer('doc_delete');
    fireEvent.click(screen.getByText('Delete'));
    await advance();
    first.unmount();

    render(c.render());
    await advance();
    refused();
    await advance();
    expect(storedText()).toBe('typed before the delete');
    await choose();
    expect(field().value).toBe('typed before the delete');
    fireEvent.change(field(), { target: { value: 'typed before the delete, and after' } });
    await advance(400);
    await advance();
    expect(storedText()).toBe('typed before the delete, and after');
  });
});
