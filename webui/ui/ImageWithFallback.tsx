import { useEffect, useState, type ImgHTMLAttributes, type ReactNode } from "react";

// Image URLs that failed once are not tried again while the page lives.
const failedSources = new Set<string>();

export interface ImageWithFallbackProps extends Omit<ImgHTMLAttributes<HTMLImageElement>, "src" | "onLoad" | "onError"> {
  src?: string | null;
  fallbackSrc?: string | null;
  fallback?: ReactNode;
  onLoadSuccess?: (url: string) => void;
}

function usable(source: string | null | undefined): string | undefined {
  const text = (source ?? "").trim();
  return text && !failedSources.has(text) ? text : undefined;
}

export function ImageWithFallback({ src, fallbackSrc, fallback = null, onLoadSuccess, ...imageProps }: ImageWithFallbackProps) {
  const primary = (src ?? "").trim();
  const secondary = (fallbackSrc ?? "").trim();
  const [shown, setShown] = useState<string | undefined>(() => usable(primary) ?? usable(secondary));
  useEffect(() => {
    setShown(usable(primary) ?? usable(secondary));
  }, [primary, secondary]);

  if (!shown) return <>{fallback}</>;
  return (
    <img
      {...imageProps}
      src={shown}
      onLoad={() => onLoadSuccess?.(shown)}
      onError={() => {
        failedSources.add(shown);
        const next = shown === primary ? usable(secondary) : undefined;
        setShown(next && next !== shown ? next : undefined);
      }}
    />
  );
}
