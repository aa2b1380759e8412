#!/usr/bin/env node
// Opens XHTML pages in headless Chromium (Debian's /usr/bin/chromium, driven by
// puppeteer-core, which downloads no browser) and runs axe-core on each at 412 CSS px
// wide, in the light and in the dark colour scheme: any violation fails. Each page must
// also fit 320 px without sideways scrolling, have every link at least 44 px tall, and
// look different in the dark scheme.
// Then it saves screenshots at 412 and 1280 px, light and dark.
//
//   axe-pages.js MODULES ARTIFACTS PAGE... [-- SHOT_NAME=PAGE...]
//
// MODULES is the node_modules folder that holds axe-core and puppeteer-core; PAGE a file.
'use strict';
const fs = require('fs');
const path = require('path');
const {createRequire} = require('module');
const {pathToFileURL} = require('url');

const [modules, artifacts, ...rest] = process.argv.slice(2);
if (!modules || !artifacts || rest.length === 0) {
  console.error('usage: axe-pages.js MODULES ARTIFACTS PAGE... [-- SHOT_NAME=PAGE...]');
  process.exit(2);
}
const split = rest.indexOf('--');
const pages = split < 0 ? rest : rest.slice(0, split);
const shots = split < 0 ? [] : rest.slice(split + 1).map((arg) => {
  const at = arg.indexOf('=');
  return {name: arg.slice(0, at), file: arg.slice(at + 1)};
});
const load = createRequire(path.join(path.resolve(modules), 'index.js'));
const puppeteer = load('puppeteer-core');
const axeSource = fs.readFileSync(load.resolve('axe-core/axe.min.js'), 'utf8');
const schemes = ['light', 'dark'];

async function open(browser, file, width, height, scheme) {
  const page = await browser.newPage();
  await page.setViewport({width, height, deviceScaleFactor: 1});
  await page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: scheme}]);
  await page.goto(pathToFileURL(path.resolve(file)).href, {waitUntil: 'load'});
  return page;
}

// What axe finds wrong with one page, as lines to print.
async function violations(page, where) {
  await page.addScriptTag({content: axeSource});
  const result = await page.evaluate(async () => {
    const r = await window.axe.run(document, {resultTypes: ['violations']});
    return {violations: r.violations, passes: r.passes.length};
  });
  const lines = [];
  for (const v of result.violations) {
    for (const node of v.nodes) {
      lines.push(`${where}: ${v.id} (${v.impact}): ${v.help}: ${node.target.join(' ')}: ${node.failureSummary}`);
    }
  }
  return {lines, passes: result.passes};
}

async function main() {
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--hide-scrollbars'],
  });
  const failures = [];
  let checks = 0;
  try {
    for (const file of pages) {
      const backgrounds = new Set();
      for (const scheme of schemes) {
        const where = `${file} (412 px, ${scheme})`;
        const page = await open(browser, file, 412, 915, scheme);
        const found = await violations(page, where);
        failures.push(...found.lines);
        if (found.passes === 0) failures.push(`${where}: axe passed no rule: was the page there?`);
        backgrounds.add(await page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor));
        // A link within a sentence (a note's reference, its way back) is as tall as its
        // line, as WCAG's inline exception allows; every other link is a target of its own.
        const low = await page.evaluate(() => [...document.querySelectorAll('a')]
            .filter((a) => {
              const sentence = a.closest('p');
              if (!sentence || a.closest('nav, header, footer')) return true;
              let words = sentence.textContent;
              for (const link of sentence.querySelectorAll('a')) words = words.replace(link.textContent, '');
              return words.trim() === '';
            })
            .map((a) => [a.textContent.trim(), a.getBoundingClientRect().height])
            .filter(([, height]) => height < 44).map(([text, height]) => `"${text}" ${height} px`));
        if (low.length > 0) failures.push(`${where}: links under 44 px tall: ${low.join(', ')}`);
        await page.setViewport({width: 320, height: 640});
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
        if (overflow > 0) failures.push(`${file} (320 px, ${scheme}): ${overflow} px wider than the screen`);
        await page.close();
        ++checks;
      }
      if (backgrounds.size !== schemes.length) failures.push(`${file}: the same background in every colour scheme`);
    }
    fs.mkdirSync(artifacts, {recursive: true});
    for (const {name, file} of shots) {
      for (const [width, height] of [[412, 915], [1280, 800]]) {
        for (const scheme of schemes) {
          const page = await open(browser, file, width, height, scheme);
          await page.screenshot({path: path.join(artifacts, `${name}-${width}-${scheme}.png`)});
          await page.close();
        }
      }
    }
  } finally {
    await browser.close();
  }
  if (failures.length > 0) {
    for (const line of failures) console.error(`axe-pages: ${line}`);
    console.error(`axe-pages: ${failures.length} violations`);
    process.exit(1);
  }
  console.log(`axe-pages: no violations on ${pages.length} pages in ${checks} runs (light and dark at 412 px), ` +
              `none wider than 320 px, no link of its own under 44 px tall; ${shots.length * 4} screenshots in ${artifacts}`);
}

main().catch((e) => {
  console.error(`axe-pages: ${e.stack || e}`);
  process.exit(1);
});
