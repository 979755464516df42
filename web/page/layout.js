// Where the picture goes in the page's box, as the native window places it: the largest 4:3
// area that fits, centred, filled sharply by whole multiples of the frame's pixels and then at
// most one linear step. All sizes in device pixels.
export function layoutPicture(boxW, boxH, frameW, frameH) {
  boxW = Math.max(1, Math.floor(boxW));
  boxH = Math.max(1, Math.floor(boxH));
  let w = boxW;
  let h = boxH;
  if (boxW * 3 > boxH * 4) w = Math.max(1, Math.floor((boxH * 4) / 3));
  else h = Math.max(1, Math.floor((boxW * 3) / 4));
  // Whole multiples that do not overshoot the area: the linear step then only ever stretches,
  // by less than 2, so each frame pixel keeps a sharp core.
  const scaleX = Math.max(1, Math.floor(w / frameW));
  const scaleY = Math.max(1, Math.floor(h / frameH));
  return {
    x: Math.floor((boxW - w) / 2),
    y: Math.floor((boxH - h) / 2),
    w,
    h,
    scaleX,
    scaleY,
  };
}

// A point in the picture (`px`, `py` from its top left, in the same unit as `w`, `h`) as mouse
// driver coordinates over a `rangeW` x `rangeH` range, clamped to it.
export function pictureToDriver(px, py, w, h, rangeW, rangeH) {
  const x = Math.floor((px * rangeW) / Math.max(w, 1));
  const y = Math.floor((py * rangeH) / Math.max(h, 1));
  return [Math.min(Math.max(x, 0), rangeW - 1), Math.min(Math.max(y, 0), rangeH - 1)];
}
