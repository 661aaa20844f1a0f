// Records exchanged with the host. Field names keep the host's snake_case on both sides.

export interface Settings {
  provider: string;
  anthropic_workspace_id: string;
  openai_fast_model: string;
  openai_deep_model: string;
  openai_base_url: string;
  fast_model: string;
  deep_model: string;
  fast_effort: string;
  deep_effort: string;
  response_style: string;
  theme: string;
  whisper_model: string;
  language: string;
  capture_mic: boolean;
  capture_system: boolean;
  shortcut: string;
  request_timeout_secs: number;
  user_name: string;
  hide_from_capture: boolean;
  auto_answer: boolean;
  detect_meetings: boolean;
  assistant_opacity: number;
  assistant_font_size: number;
  show_in_dock: boolean;
  show_menu_bar_icon: boolean;
  assistant_always_on_top: boolean;
  assistant_all_spaces: boolean;
  assistant_focus_on_show: boolean;
  click_through_shortcut: string;
  detect_interval_secs: number;
  diagnostic_logging: boolean;
}

/** What the host knows of the desktop around it (command desktop_status, event "desktop:status"). */
export interface DesktopStatus {
  /** A tray host shows the tray icon; without one the main window offers the tray's items. */
  tray_host: boolean;
  /** Per shortcut setting, the host's sentence why its shortcut is not held by Dravik. */
  shortcut_problems: Record<string, string>;
}

export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

export interface Doc<T = unknown> {
  id: string;
  collection: string;
  data: T | null;
  created_at: number;
  updated_at: number;
}

export interface Segment {
  id: number;
  session_id: string;
  speaker: string;
  text: string;
  start_ms: number;
  end_ms: number;
  bookmarked?: boolean;
}

export interface UsageRow {
  model: string;
  requests: number;
  input_tokens: number;
  output_tokens: number;
}

export interface UsageSummary {
  all_time: UsageRow[];
  last_30_days: UsageRow[];
}

export interface CaptureOptions {
  session_id: string;
  mic: boolean;
  system: boolean;
  persist: boolean;
  consent: boolean;
}

export interface CaptureState {
  active: boolean;
  session_id: string;
  mic: boolean;
  system: boolean;
  started_at: number;
  /** Whether the asked-for source records now: false while its device or the sound server is gone. */
  mic_recording: boolean;
  system_recording: boolean;
}

export interface ModelInfo {
  name: string;
  size_mb: number;
  installed: boolean;
}

export interface ModelProgress {
  name: string;
  received: number;
  total: number;
}

export interface AudioLevel {
  source: 'mic' | 'system';
  level: number;
}

export interface AiMessage {
  role: string;
  content: string;
}

export interface AiRequest {
  request_id: string;
  tier: 'fast' | 'deep';
  system?: string;
  messages: AiMessage[];
  max_tokens?: number;
  purpose?: string;
  images?: string[];
}

export interface AiResult {
  text: string;
  model: string;
  input_tokens: number;
  output_tokens: number;
  stop_reason: string;
}

export interface AiDelta {
  request_id: string;
  text: string;
}

export interface ExtractedDoc {
  name: string;
  text: string;
}

export interface AppInfo {
  version: string;
  os: string;
  arch: string;
}

export interface UpdateInfo {
  version: string;
  url: string;
}

export interface MeetingDetected {
  app: string;
  [key: string]: unknown;
}

export interface NavPayload {
  view: string;
}

export interface TaskStatus {
  name: string;
  active: boolean;
  detail: string;
}

export interface ResourceSnapshot {
  sampled: boolean;
  cpu_percent: number;
  memory_mb: number;
  uptime_secs: number;
  pid: number;
  tasks: TaskStatus[];
}

export interface SharingStatus {
  call_app: string | null;
  mic_in_use: boolean;
  capturing: boolean;
  hidden_from_capture: boolean;
  os_reports_sharing: boolean;
}
