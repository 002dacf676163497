// Takes the README's picture of the page: the sample document converted at width 20.
//   node web/screenshot.mjs PAGE_FOLDER DOCUMENT PICTURE
import { launchChromium } from './chromium.mjs';
import { serve } from './serve.mjs';

const [pageFolder, document, picture] = process.argv.slice(2);
const browser = await launchChromium();
const server = await serve(pageFolder);
const page = await (await browser.newContext({ acceptDownloads: true, viewport: { width: 720, height: 760 } })).newPage();
await page.goto(`http://127.0.0.1:${server.address().port}/`);
await page.setInputFiles('#document-input', document);
await page.locator('#wordwrapat').fill('20');
await page.click('#convert');
await page.getByRole('status').getByText('Done!').waitFor();
await page.screenshot({ path: picture, fullPage: true });
await browser.close();
server.close();
