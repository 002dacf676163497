// The document list: a list box with several rows selected at once, which makes elements only for
// the rows in sight and the current row. As a <select> of 5,000 options, it held the page's
// thread 50-70 ms each time it was filled and each time the form was made inert or active again.
//
// It is used as a list box of many selections is: the arrows, Page Up and Down, Home and End
// move the current row and select it alone; with Shift, they select from the anchor to it; with
// Ctrl, they move it without selecting. Space (or Ctrl with Space) turns the current row's
// selection over, Ctrl+A selects all, and letters typed go to the next name that starts with
// them. A click selects one row, Ctrl with a click turns one over, Shift with a click selects a
// range. Each change the user makes sends a "change" event from the list's element.
const rowsInSight = 8;  // as many as the list's height holds (page.css)
const typingPause = 1000;  // ms after which letters typed start a new name

export class DocumentList {
  #box;
  #rows;
  #names = [];
  #selected = [];
  #current = 0;
  #anchor = 0;
  #typed = '';
  #typedAt = -Infinity;

  // Makes the list in box, the element of role listbox.
  constructor(box) {
    this.#box = box;
    this.#rows = box.appendChild(document.createElement('div'));
    box.addEventListener('scroll', () => this.#draw());
    box.addEventListener('keydown', (event) => this.#key(event));
    box.addEventListener('click', (event) => this.#click(event));
  }

  // Lists names (each on one line), all selected, the first current.
  show(names) {
    this.#names = names;
    this.#selected = names.map(() => true);
    this.#current = this.#anchor = 0;
    this.#box.scrollTop = 0;
    this.#draw();
  }

  isSelected(row) {
    return this.#selected[row];
  }

  get selectedCount() {
    return this.#selected.filter(Boolean).length;
  }

  // The rows in sight, the current row among them when out of sight: each an option with its
  // place in the list, so that a screen reader tells "3 of 5,000".
  #draw() {
    const height = this.#box.clientHeight / rowsInSight;
    this.#rows.style.height = `${this.#names.length * height}px`;
    const first = Math.max(0, Math.floor(this.#box.scrollTop / height) - 1);
    const drawn = new Set([this.#current]);
    for (let row = first; row < Math.min(this.#names.length, first + rowsInSight + 2); ++row) drawn.add(row);
    const rows = [...drawn].filter((row) => row < this.#names.length).sort((a, b) => a - b);
    this.#rows.replaceChildren(...rows.map((row) => {
      const option = document.createElement('div');
      option.id = `document-${row}`;
      option.textContent = this.#names[row];
      const attributes = { role: 'option', 'aria-selected': this.#selected[row], 'aria-posinset': row + 1,
        'aria-setsize': this.#names.length, 'data-row': row };
      for (const [name, value] of Object.entries(attributes)) option.setAttribute(name, String(value));
      option.classList.toggle('current', row === this.#current);
      option.style.top = `${row * height}px`;
      return option;
    }));
    if (this.#names.length > 0) this.#box.setAttribute('aria-activedescendant', `document-${this.#current}`);
    else this.#box.removeAttribute('aria-activedescendant');
  }

  // Makes row current and in sight; selects it alone, or from the anchor to it (range), or
  // leaves the selection (keep).
  #moveTo(row, { range = false, keep = false } = {}) {
    if (this.#names.length === 0) return;
    this.#current = Math.max(0, Math.min(this.#names.length - 1, row));
    if (range) this.#selected = this.#names.map((_, at) => (at - this.#anchor) * (at - this.#current) <= 0);
    else if (!keep) this.#selectOnly(this.#current);
    const height = this.#box.clientHeight / rowsInSight;
    const top = this.#current * height;
    if (top < this.#box.scrollTop) this.#box.scrollTop = top;
    else if (top + height > this.#box.scrollTop + this.#box.clientHeight) this.#box.scrollTop = top + height - this.#box.clientHeight;
    this.#changed();
  }

  #selectOnly(row) {
    this.#selected = this.#names.map((_, at) => at === row);
    this.#anchor = row;
  }

  #turnOver(row) {
    this.#selected[row] = !this.#selected[row];
    this.#anchor = row;
  }

  #changed() {
    this.#draw();
    this.#box.dispatchEvent(new Event('change', { bubbles: true }));
  }

  #key(event) {
    const control = event.ctrlKey || event.metaKey;
    const steps = { ArrowDown: 1, ArrowUp: -1, PageDown: rowsInSight - 1, PageUp: 1 - rowsInSight };
    const ends = { Home: 0, End: this.#names.length - 1 };
    if (Object.hasOwn(steps, event.key) || Object.hasOwn(ends, event.key)) {
      const row = Object.hasOwn(ends, event.key) ? ends[event.key] : this.#current + steps[event.key];
      this.#moveTo(row, { range: event.shiftKey, keep: control && !event.shiftKey });
    } else if (event.key === ' ') {
      if (this.#names.length > 0) this.#turnOver(this.#current);
      this.#changed();
    } else if (control && event.key.toLowerCase() === 'a') {
      this.#selected = this.#names.map(() => true);
      this.#changed();
    } else if (event.key.length === 1 && !control && !event.altKey) {
      this.#typeAhead(event.key, event.timeStamp);
    } else {
      return;
    }
    event.preventDefault();
  }

  // Goes to the next name that starts with the letters typed since the last pause: a letter
  // typed again goes on to the next name that starts with it.
  #typeAhead(letter, at) {
    this.#typed = at - this.#typedAt < typingPause ? this.#typed + letter : letter;
    this.#typedAt = at;
    const typed = this.#typed.toLowerCase();
    const from = typed.length === 1 ? this.#current + 1 : this.#current;
    for (let n = 0; n < this.#names.length; ++n) {
      const row = (from + n) % this.#names.length;
      if (this.#names[row].toLowerCase().startsWith(typed)) return this.#moveTo(row);
    }
  }

  #click(event) {
    const option = event.target.closest('[role="option"]');
    if (!option) return;
    const row = Number(option.dataset.row);
    if (event.shiftKey) return this.#moveTo(row, { range: true });
    if (event.ctrlKey || event.metaKey) this.#turnOver(row);
    else this.#selectOnly(row);
    this.#moveTo(row, { keep: true });
  }
}
