// The views the main window can open. A view that is not in this table has no navigation
// entry and opens nothing; each view joins the table when it is built.
import type { ReactNode } from 'react';
import type { Go } from '../lib/go';
import type { ViewId } from '../lib/nav';
import { MeetingCopilotView } from '../views/meeting/MeetingCopilotView';
import { DocumentsView } from '../views/documents/DocumentsView';
import { WorkspaceView } from '../views/workspace/WorkspaceView';
import { ConversationsView } from '../views/conversations/ConversationsView';
import { InterviewCoachView } from '../views/interview/InterviewCoachView';
import { InterviewHistoryView } from '../views/interview-history/InterviewHistoryView';
import { SettingsView } from '../views/settings/SettingsView';
import { SessionsView } from '../views/dashboard/SessionsView';
import { MeetingHistoryView } from '../views/meeting-history/MeetingHistoryView';

export interface ViewEntry {
  render: (argument: string | undefined, go: Go) => ReactNode;
}

export const VIEWS: Partial<Record<ViewId, ViewEntry>> = {
  dashboard: { render: (_argument, go) => <SessionsView go={go} /> },
  // A new title makes a new view: the form starts over with it.
  meeting: { render: (title, go) => <MeetingCopilotView key={title ?? ''} go={go} initialTitle={title ?? ''} /> },
  documents: { render: () => <DocumentsView /> },
  workspace: { render: () => <WorkspaceView /> },
  // A new id opens that conversation afresh.
  conversations: { render: (id) => <ConversationsView key={id ?? ''} initialId={id} /> },
  interview: { render: (_argument, go) => <InterviewCoachView go={go} /> },
  // Keyed by the id, so the sidebar's entry (no id) opens the board even from a selected session.
  interviews: { render: (id) => <InterviewHistoryView key={id ?? ''} initialId={id} /> },
  settings: { render: () => <SettingsView /> },
  // A new record id opens Meeting History anew with that meeting selected.
  meetings: { render: (id) => <MeetingHistoryView key={id ?? ''} initialId={id} /> },
};

export const hasView = (id: string): id is ViewId => Object.hasOwn(VIEWS, id);
