import { describe, expect, it, vi } from "vitest";
import { DialogStack } from "./dialogStack";

const escape = () => ({ key: "Escape", preventDefault: vi.fn() });

function openDialogs(stack: DialogStack, names: string[]) {
  const closed: string[] = [];
  const remove = new Map(names.map((name) => [name, stack.push({ close: () => closed.push(name) })]));
  return { closed, remove: (name: string) => remove.get(name)!() };
}

describe("Escape over stacked dialogs", () => {
  it("closes only the top dialog, then the one below once the top is gone", () => {
    const stack = new DialogStack();
    const { closed, remove } = openDialogs(stack, ["recordings", "path"]);
    stack.key(escape());
    expect(closed).toEqual(["path"]);
    // The top dialog leaves the stack when it has closed; the next Escape is for the one below.
    remove("path");
    stack.key(escape());
    expect(closed).toEqual(["path", "recordings"]);
  });

  it("goes to the dialog opened last, also when one below it closed first", () => {
    const stack = new DialogStack();
    const { closed, remove } = openDialogs(stack, ["a", "b", "c"]);
    remove("a");
    stack.key(escape());
    expect(closed).toEqual(["c"]);
    remove("c");
    stack.key(escape());
    expect(closed).toEqual(["c", "b"]);
    expect(stack.size).toBe(1);
  });

  it("leaves other keys, and Escape without a dialog, to the page", () => {
    const stack = new DialogStack();
    const none = escape();
    stack.key(none);
    expect(none.preventDefault).not.toHaveBeenCalled();
    const { closed } = openDialogs(stack, ["only"]);
    const enter = { key: "Enter", preventDefault: vi.fn() };
    stack.key(enter);
    expect(closed).toEqual([]);
    expect(enter.preventDefault).not.toHaveBeenCalled();
  });
});
