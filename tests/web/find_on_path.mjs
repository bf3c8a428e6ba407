// The first of `names` that is an executable file in a folder of PATH, or null: users'
// browsers may be installed elsewhere than Debian's, so the tests look where the shell does.
import { accessSync, constants } from "node:fs";
import { delimiter, join } from "node:path";

export function findOnPath(names) {
  for (const dir of (process.env.PATH || "").split(delimiter)) {
    for (const name of names) {
      const candidate = join(dir, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  return null;
}
