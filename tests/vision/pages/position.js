// Shows how far the page is scrolled in two flat grey boxes fixed to the top left of the viewport, so that a
// picture of the viewport tells its scroll position: y = 64 * (first / 4) + (second / 4).
(function () {
  const box = (left) => {
    const b = document.createElement('div');
    b.style.cssText = `position: fixed; top: 0; left: ${left}px; width: 160px; height: 160px;`;
    document.body.appendChild(b);
    return b;
  };
  const high = box(0);
  const low = box(160);
  const show = () => {
    const y = Math.round(window.scrollY);
    const a = 4 * Math.floor(y / 64);
    const b = 4 * (y % 64);
    high.style.background = `rgb(${a}, ${a}, ${a})`;
    low.style.background = `rgb(${b}, ${b}, ${b})`;
  };
  window.addEventListener('scroll', show);
  show();
})();
