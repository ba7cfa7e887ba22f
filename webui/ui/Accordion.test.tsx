import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { Accordion, AccordionContent, AccordionItem, AccordionTrigger, type AccordionProps } from "./Accordion.tsx";

function Sections(props: AccordionProps) {
  return (
    <Accordion {...props}>
      {["a", "b"].map((value) => (
        <AccordionItem key={value} value={value}>
          <AccordionTrigger>{`toggle ${value}`}</AccordionTrigger>
          <AccordionContent>{`content ${value}`}</AccordionContent>
        </AccordionItem>
      ))}
    </Accordion>
  );
}

const shown = () => ["a", "b"].filter((v) => screen.queryByText(`content ${v}`));
const toggle = (v: string) => fireEvent.click(screen.getByRole("button", { name: `toggle ${v}` }));

describe("Accordion", () => {
  it("uncontrolled and single: opening one closes the other, and a second click closes it", () => {
    render(<Sections defaultValue={["a"]} />);
    expect(shown()).toEqual(["a"]);
    const trigger = screen.getByRole("button", { name: "toggle a" });
    expect([trigger.getAttribute("aria-expanded"), trigger.dataset.state]).toEqual(["true", "open"]);
    toggle("b");
    expect(shown()).toEqual(["b"]);
    toggle("b");
    expect(shown()).toEqual([]);
  });

  it("multiple keeps several open", () => {
    render(<Sections multiple />);
    toggle("a");
    toggle("b");
    expect(shown()).toEqual(["a", "b"]);
  });

  it("controlled: reports the new list and changes only when the owner passes it", () => {
    const onValueChange = vi.fn();
    const { rerender } = render(<Sections value={["a"]} onValueChange={onValueChange} />);
    toggle("b");
    expect(onValueChange).toHaveBeenCalledExactlyOnceWith(["b"]);
    expect(shown()).toEqual(["a"]);
    rerender(<Sections value={["b"]} onValueChange={onValueChange} />);
    expect(shown()).toEqual(["b"]);
  });

  it("refuses a trigger or content outside an item", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<AccordionTrigger />)).toThrow("AccordionTrigger must be used inside AccordionItem");
    expect(() =>
      render(
        <AccordionItem value="x">
          <AccordionTrigger />
        </AccordionItem>,
      ),
    ).toThrow("AccordionTrigger must be used inside AccordionItem");
    expect(() => render(<AccordionContent />)).toThrow("AccordionContent must be used inside AccordionItem");
  });
});
