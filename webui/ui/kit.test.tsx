import { render, screen } from "@testing-library/react";
import { createRef } from "react";
import { describe, expect, it } from "vitest";
import { Button } from "./Button.tsx";
import { Icon } from "./Icon.tsx";
import { joinClassNames } from "./joinClassNames.ts";
import { LoadingScreen } from "./LoadingScreen.tsx";
import { LogoMark } from "./LogoMark.tsx";

describe("joinClassNames", () => {
  it("joins texts, lists and condition maps, and the later utility wins", () => {
    expect(joinClassNames("px-4 py-2", ["text-sm", null], { hidden: false, block: true }, undefined, "px-2")).toBe(
      "py-2 text-sm block px-2",
    );
  });
});

describe("Button", () => {
  it("puts base, variant, size and then the caller's classes on a native button with its ref", () => {
    const ref = createRef<HTMLButtonElement>();
    render(
      <Button ref={ref} variant="tv" size="sm" className="px-2" data-focus-key="ok" type="button">
        OK
      </Button>,
    );
    const button = screen.getByRole("button", { name: "OK" });
    expect(ref.current).toBe(button);
    expect(button.dataset.focusKey).toBe("ok");
    const classes = button.className.split(" ");
    expect(classes).toEqual(expect.arrayContaining(["focusable", "bg-blue-600", "h-9", "px-2"]));
    expect(classes).not.toContain("px-3");
    expect(Button.displayName).toBe("Button");
  });

  it("defaults to the primary variant and size", () => {
    render(<Button>Go</Button>);
    expect(screen.getByRole("button").className).toContain("bg-primary text-primary-foreground hover:bg-primary/90 h-10 px-4 py-2");
  });
});

describe("Icon and LogoMark", () => {
  it("draws a known icon with its props and nothing for an unknown name", () => {
    const { container } = render(
      <>
        <Icon name="starOutline" className="star" aria-hidden />
        <Icon name="nope" />
        <Icon name="toString" />
      </>,
    );
    expect(container.querySelectorAll("svg")).toHaveLength(1);
    expect(container.querySelector("svg.star")).not.toBeNull();
  });

  it.each([
    ["sm", "16px"],
    ["xl", "80px"],
    [undefined, "22px"],
    ["huge", "22px"],
  ])("LogoMark of size %s is %s high", (size, height) => {
    const { container } = render(<LogoMark size={size} />);
    const img = container.querySelector("img")!;
    expect([img.getAttribute("src"), img.getAttribute("alt"), img.style.height, img.style.width]).toEqual([
      "/logo.svg",
      "",
      height,
      "auto",
    ]);
  });
});

describe("LoadingScreen", () => {
  it("shows the branding with the version, or only the message", () => {
    const { rerender } = render(<LoadingScreen message="Checking session..." />);
    expect(screen.getByRole("img", { name: "Orvane logo" })).toBeTruthy();
    expect(screen.getByText("Version 0.18.1")).toBeTruthy();
    expect(screen.getByText("Checking session...")).toBeTruthy();
    rerender(<LoadingScreen showBranding={false} />);
    expect(screen.queryByText("Orvane TV")).toBeNull();
    expect(screen.getByText("Loading...")).toBeTruthy();
  });
});
