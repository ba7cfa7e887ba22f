const heights: Record<string, number> = { sm: 16, md: 22, lg: 32, xl: 80 };

export function LogoMark({ size = "md" }: { size?: string }) {
  const height = Object.hasOwn(heights, size) ? heights[size] : heights.md;
  return <img src="/logo.svg" alt="" className="block" style={{ height, width: "auto" }} />;
}
