import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeAnimationFrame, type FakeAnimationFrame } from "../test/fakeAnimationFrame.ts";
import { DISMISSED_VERSION_KEY, type AvailableUpdate, type UpdateCheckResult } from "./updateCheck.ts";
import { UpdateProvider, type UpdateService } from "./UpdateProvider.tsx";
import { useUpdate } from "./useUpdate.ts";

const update: AvailableUpdate = {
  version: "0.19.0",
  currentVersion: "0.18.1",
  notes: "Faster guide\nNew player",
  target: "linux-x86_64",
  artifact: { url: "https://orvane.tv/downloads/orvane_0.19.0_linux-x86_64.tar.gz", signature: "c2ln" },
};
const found: UpdateCheckResult = { status: "update", update };

let frames: FakeAnimationFrame;
beforeEach(() => {
  frames = installFakeAnimationFrame();
  localStorage.clear();
});
afterEach(() => frames.restore());

/** A promise with its settling functions, so that a test decides when a step ends. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function ManualCheck() {
  const { manualStatus, checkNow } = useUpdate();
  return (
    <button type="button" onClick={() => void checkNow()}>
      {manualStatus}
    </button>
  );
}

const dialog = () => screen.queryByRole("dialog");
const button = (name: string) => screen.getByRole("button", { name });

describe("UpdateProvider", () => {
  it("offers what the start-up check found, with the notes' line breaks kept", async () => {
    const service: UpdateService = { checkForUpdate: vi.fn(async () => found) };
    render(
      <UpdateProvider service={service}>
        <p>page</p>
      </UpdateProvider>,
    );
    expect(await screen.findByText("Orvane 0.19.0 is available")).toBeTruthy();
    expect(screen.getByText("page")).toBeTruthy();
    expect(screen.getByText("Current version: 0.18.1")).toBeTruthy();
    expect(screen.getByText(/Faster guide/).textContent).toBe("Faster guide\nNew player");
    expect(service.checkForUpdate).toHaveBeenCalledWith({ manual: false });
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("shares one pending start-up check between providers of one service, and none runs without startup", async () => {
    const check = deferred<UpdateCheckResult>();
    const service: UpdateService = { checkForUpdate: vi.fn(() => check.promise) };
    render(
      <>
        <UpdateProvider service={service} />
        <UpdateProvider service={service} />
        <UpdateProvider service={service} startup={false} />
      </>,
    );
    expect(service.checkForUpdate).toHaveBeenCalledTimes(1);
    await act(async () => check.resolve({ status: "none" }));
    expect(dialog()).toBeNull();
  });

  it("closes on 'Remind me again later' without storing, and remembers 'Don't show this again'", async () => {
    const service: UpdateService = { checkForUpdate: async () => found };
    const { unmount } = render(<UpdateProvider service={service} />);
    fireEvent.click(await screen.findByRole("button", { name: "Remind me again later" }));
    expect(dialog()).toBeNull();
    expect(localStorage.getItem(DISMISSED_VERSION_KEY)).toBeNull();
    unmount();

    render(<UpdateProvider service={service} />);
    fireEvent.click(await screen.findByRole("button", { name: "Don't show this again" }));
    expect(dialog()).toBeNull();
    expect(localStorage.getItem(DISMISSED_VERSION_KEY)).toBe("0.19.0");
  });

  it("installs once at a time, cannot be closed meanwhile, and shows the outcome", async () => {
    const install = deferred<void>();
    let report: (text: string) => void = () => {};
    const service: UpdateService = {
      checkForUpdate: async () => found,
      installUpdate: vi.fn((_update, onStatus) => {
        report = onStatus;
        return install.promise;
      }),
    };
    render(<UpdateProvider service={service} />);
    fireEvent.click(await screen.findByRole("button", { name: "Get the new version now" }));
    expect(screen.getByRole("status").textContent).toBe("Preparing update…");
    for (const name of ["Get the new version now", "Remind me again later", "Don't show this again"]) {
      expect((button(name) as HTMLButtonElement).disabled).toBe(true);
    }
    fireEvent.keyDown(document.body, { key: "Escape" });
    fireEvent.click(button("Close"));
    fireEvent.click(button("Get the new version now"));
    expect(dialog()).not.toBeNull();
    expect(service.installUpdate).toHaveBeenCalledTimes(1);

    act(() => report("Downloading… 3 MB"));
    expect(screen.getByRole("status").textContent).toBe("Downloading… 3 MB");
    await act(async () => install.reject("the update package's signature does not verify: InvalidSignature"));
    expect(screen.getByRole("status").textContent).toBe(
      "Couldn't install update: the update package's signature does not verify: InvalidSignature",
    );
    expect((button("Get the new version now") as HTMLButtonElement).disabled).toBe(false);
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(dialog()).toBeNull();
  });

  it.each([
    [new Error("No updater artifact found"), "Couldn't install update: No updater artifact found"],
    [new Error(""), "Couldn't install update"],
    ["APK checksum mismatch", "Couldn't install update: APK checksum mismatch"],
  ])("reports the failure %o as %s", async (failure, text) => {
    const service: UpdateService = { checkForUpdate: async () => found, installUpdate: async () => Promise.reject(failure) };
    render(<UpdateProvider service={service} />);
    fireEvent.click(await screen.findByRole("button", { name: "Get the new version now" }));
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe(text));
  });

  it("runs manual checks: up to date, an error, and an update offered again after dismissal", async () => {
    const answers: (UpdateCheckResult | Error)[] = [{ status: "none" }, new Error("HTTP 503"), found];
    const service: UpdateService = {
      checkForUpdate: vi.fn(async (): Promise<UpdateCheckResult> => {
        const next = answers.shift();
        if (next instanceof Error) throw next;
        return next ?? { status: "none" };
      }),
    };
    render(
      <UpdateProvider service={service} startup={false}>
        <ManualCheck />
      </UpdateProvider>,
    );
    fireEvent.click(button("idle"));
    expect(await screen.findByRole("button", { name: "up-to-date" })).toBeTruthy();
    fireEvent.click(button("up-to-date"));
    expect(await screen.findByRole("button", { name: "error" })).toBeTruthy();
    fireEvent.click(button("error"));
    expect(await screen.findByText("Orvane 0.19.0 is available")).toBeTruthy();
    expect(service.checkForUpdate).toHaveBeenLastCalledWith({ manual: true });
  });

  it("answers 'error' at once outside a provider", async () => {
    render(<ManualCheck />);
    expect(button("idle")).toBeTruthy();
    let answer: unknown;
    function Probe() {
      const { checkNow } = useUpdate();
      return (
        <button type="button" onClick={() => void checkNow().then((value) => (answer = value))}>
          probe
        </button>
      );
    }
    render(<Probe />);
    fireEvent.click(button("probe"));
    await waitFor(() => expect(answer).toBe("error"));
  });
});
