import { useLayoutEffect, useRef, useState, type CSSProperties } from "react";
import { joinClassNames } from "./joinClassNames.ts";

/** One line of text cut with an ellipsis; while `active` and too long for its box it slides to
 * show its end and back (the theme's "poster-title-marquee"), measured again on resize. */
export function MarqueeText({ text, active, className }: { text: string; active: boolean; className?: string }) {
  const box = useRef<HTMLSpanElement>(null);
  const [overflow, setOverflow] = useState(0);
  useLayoutEffect(() => {
    const element = box.current;
    if (!active || !element) {
      setOverflow(0);
      return;
    }
    const measure = () => setOverflow(Math.max(0, element.scrollWidth - element.clientWidth));
    measure();
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  }, [active, text]);
  const moving = active && overflow > 0;
  return (
    <span ref={box} className={joinClassNames("block overflow-hidden whitespace-nowrap", !moving && "text-ellipsis", className)}>
      {moving ? (
        <span className="poster-title-marquee inline-block" style={{ "--title-marquee-distance": `-${overflow}px` } as CSSProperties}>
          {text}
        </span>
      ) : (
        text
      )}
    </span>
  );
}
