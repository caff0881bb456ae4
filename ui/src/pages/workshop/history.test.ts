import { describe, expect, it } from "vitest";
import { draftsAfterSave, notesShown, unsavedNotes } from "./history";

describe("typed notes", () => {
  it.each([
    ["nothing typed", {}, "stored", "stored", null],
    ["nothing typed, none stored", {}, null, "", null],
    ["typed as stored", { 4: "stored" }, "stored", "stored", null],
    ["typed over the stored text", { 4: "new" }, "stored", "new", "new"],
    ["typed where none is stored", { 4: "new" }, null, "new", "new"],
    ["everything erased", { 4: "" }, "stored", "", ""],
    ["typed for another session only", { 5: "other" }, "stored", "stored", null],
  ])("%s", (_name, drafts, stored, shown, unsaved) => {
    expect(notesShown(drafts, 4, stored)).toBe(shown);
    expect(unsavedNotes(drafts, 4, stored)).toBe(unsaved);
  });

  it("drops a session's draft once its text is stored, but keeps what was typed during the save", () => {
    expect(draftsAfterSave({ 4: "a", 5: "b" }, 4, "a")).toEqual({ 5: "b" });
    expect(draftsAfterSave({ 4: "ab", 5: "b" }, 4, "a")).toEqual({ 4: "ab", 5: "b" });
  });
});
