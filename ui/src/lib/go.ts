/** Opens a view of the main window by its id, with the view's optional argument (a title or a record id). */
export type Go = (view: string, argument?: string) => void;
