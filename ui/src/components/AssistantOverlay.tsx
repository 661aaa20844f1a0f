/** The floating assistant's page: a translucent panel in the always-dark palette.
 *  FIXME: the assistant's chat, meeting bar and controls are not built yet. */
export function AssistantOverlay() {
  return <div className="floating" />;
}
