// The library in the real program under the test X server: a generated PDF and DOCX picked in
// the real GTK file chooser (driven with xdotool) show their extracted text in Documents, and a
// note typed in Personal Workspace and left at once is stored whole in the real database.
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import zlib from 'node:zlib';
import { assert, assertEqual } from './harness.mjs';
import { privateFolder, storedNotes } from './programSteps.mjs';
import { WebDriver } from './webdriver.mjs';

const run = promisify(execFile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** A one-page PDF written object by object, each line shown with Helvetica. */
export function makePdf(lines) {
  const content = `BT /F1 11 Tf 14 TL 72 750 Td\n${lines.map((l) => `(${l.replace(/[()\\]/g, '\\$&')}) Tj T*\n`).join('')}ET\n`;
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [4 0 R] /Count 1 >>',
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>',
    `<< /Length ${Buffer.byteLength(content, 'latin1')} >>\nstream\n${content}endstream`,
  ];
  let out = '%PDF-1.4\n';
  const offsets = objects.map((o, i) => {
    const at = Buffer.byteLength(out, 'latin1');
    out += `${i + 1} 0 obj\n${o}\nendobj\n`;
    return at;
  });
  const xref = Buffer.byteLength(out, 'latin1');
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n${offsets.map((o) => `${String(o).padStart(10, '0')} 00000 n \n`).join('')}`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1');
}

/** A ZIP archive of deflated entries. */
export function makeZip(entries) {
  const parts = [];
  const directory = [];
  let offset = 0;
  for (const [name, text] of entries) {
    const data = Buffer.from(text, 'utf8');
    const packed = zlib.deflateRawSync(data);
    const fileName = Buffer.from(name, 'utf8');
    const crc = zlib.crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(8, 8);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(packed.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(fileName.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(8, 10);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(packed.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(fileName.length, 28);
    central.writeUInt32LE(offset, 42);
    parts.push(local, fileName, packed);
    directory.push(central, fileName);
    offset += local.length + fileName.length + packed.length;
  }
  const size = directory.reduce((n, b) => n + b.length, 0);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(size, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...parts, ...directory, end]);
}

export function makeDocx(paragraphs) {
  const body = paragraphs.map((p) => `<w:p><w:r><w:t>${p}</w:t></w:r></w:p>`).join('');
  return makeZip([
    ['[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>'],
    ['word/document.xml', `<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>${body}</w:body></w:document>`],
  ]);
}

const xdotool = (...args) => run('xdotool', args).then(({ stdout }) => stdout.trim(), () => '');
const button = (label) => `//button[normalize-space(.)='${label}']`;

/** Picks a file in the program's GTK file chooser as a user would: type its path, press Return.
 *  Gives the chooser's window title. */
async function pickInChooser(wd, file) {
  await wd.click(button('Upload file'));
  // The chooser is the focused window once the active one is no longer the main window.
  let dialog = '';
  for (let t = 0; t < 100 && !dialog; t++) {
    const active = await xdotool('getactivewindow');
    if (active && (await xdotool('getwindowname', active)) !== 'Dravik') dialog = active;
    else await sleep(100);
  }
  assert(dialog, 'the file chooser never took the focus');
  const title = await xdotool('getwindowname', dialog);
  await sleep(500);
  await xdotool('key', 'ctrl+l');
  await sleep(300);
  await xdotool('type', '--delay', '5', file);
  await sleep(300);
  await xdotool('key', 'Return');
  return title;
}

const EDITOR_TEXT = "(document.querySelector('textarea')?.value ?? '')";

export const tests = [
  {
    name: 'library in the real program: a PDF and a DOCX through the GTK file chooser, a note stored whole',
    program: true,
    async run(program) {
      const { tmp, dataDir, env } = await privateFolder('dravik-library-', { detect_meetings: false });
      const pdf = path.join(tmp, 'launch.brief.pdf');
      const docx = path.join(tmp, 'Team Notes.docx');
      await fs.writeFile(pdf, makePdf(['Quarterly launch brief for the EU region', 'Owner: Platform team']));
      await fs.writeFile(docx, makeDocx(['Retro: ship smaller changes', 'Follow up with &amp; support']));
      let wd = null;
      const note = `Standup notes: ${'the rollout waits for the load test, '.repeat(6)}end.`;
      try {
        wd = await WebDriver.start(program, env);
        await wd.click(button('Documents'));
        await wd.find("//*[contains(., 'No documents yet.')]");

        assertEqual(await pickInChooser(wd, pdf), 'Upload a file: Documents', 'the chooser says what it is for');
        const pdfText = await wd.until(`const v = ${EDITOR_TEXT}; return v.includes('Platform team') && v`, 'PDF text shown', 20000);
        assert(pdfText.includes('Quarterly launch brief for the EU region'), `PDF text: ${pdfText}`);
        assertEqual(await wd.execute("return document.querySelector('[aria-label=\"Document title\"]').value"), 'launch.brief', 'PDF title');

        await pickInChooser(wd, docx);
        const docxText = await wd.until(`const v = ${EDITOR_TEXT}; return v.includes('Retro') && v`, 'DOCX text shown', 20000);
        assert(docxText.includes('Retro: ship smaller changes\nFollow up with & support'), `DOCX text: ${docxText}`);
        assertEqual(await wd.execute("return [...document.querySelectorAll('.item .t')].map((e) => e.textContent)"),
          ['Team Notes', 'launch.brief'], 'both documents listed');

        await wd.click(button('Personal Workspace'));
        await wd.click(button('New note'));
        await wd.until("return document.querySelector('[aria-label=\"Note title\"]')?.value === 'Untitled note'", 'new note open');
        await wd.type('//textarea', note);
        await wd.click(button('Documents'));
        await wd.until("return document.querySelector('main')?.dataset.view === 'documents'", 'left the workspace');
        let stored = [];
        for (let t = 0; t < 50; t++) {
          stored = await storedNotes(dataDir);
          if (stored.some((n) => n.body === note)) break;
          await sleep(100);
        }
        assertEqual(stored, [{ body: note, kind: 'note', title: 'Untitled note' }], 'stored note');
      } finally {
        await wd?.quit();
        await fs.rm(tmp, { recursive: true, force: true });
      }
    },
  },
];
