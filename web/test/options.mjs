// The web tests' command lines: --name value pairs, every one required.
export function options(names) {
  const args = process.argv.slice(2);
  const found = {};
  for (let i = 0; i + 1 < args.length; i += 2) found[args[i].replace(/^--/, '')] = args[i + 1];
  for (const name of names) {
    if (!found[name]) {
      process.stderr.write(`missing --${name}\n`);
      process.exit(2);
    }
  }
  return found;
}
