#!/usr/bin/env python3
"""Plants one include or file against each rule of check-layering in a small
tree of its own and requires the check to fail with that rule's message; the
untouched tree, and the cases the rules allow, must pass.

  check_layering_rules.py <path to check-layering>
"""
import os
import subprocess
import sys
import tempfile

# The clean tree: low < mid < other < ui; mid's subfolders base < top; hdr/
# may include src/low only; widgets from ui on.
CLEAN = {
    'src/low/Low.h': '#include <QString>\n',
    'src/mid/LAYERS': 'base top\n',
    'src/mid/base/Base.h': '#include "low/Low.h"\n',
    'src/mid/top/Top.h': '#include "mid/base/Base.h"\n#include <low/Low.h>\n#include "Top2.h"\n',
    'src/mid/top/Top2.h': '#include "../base/Base.h"\n',
    'src/other/Other.h': '#include "mid/top/Top.h"\n#include "ui_Generated.h"\n',
    'src/ui/Window.h': '#include <QWidget>\n#include <QtWidgets/QDialog>\n#include "other/Other.h"\n',
    'hdr/engine/Engine.h': '#include "low/Low.h"\n#include <vector>\n',
    'widgets/QWidget': '',
    'widgets/QDialog': '',
}
ARGS = ['--src', 'low', 'mid', 'other', 'ui', '--hdr', 'engine', '--hdr-src', 'low',
        '--widgets-from', 'ui', '--widget-headers']

# (what is planted, files written over the clean tree, a fragment of the
# expected message, or None when the check must pass)
CASES = [
    ('a quoted include up the folder order', {'src/low/Bad.h': '#include "mid/base/Base.h"\n'},
     'src/low includes "mid/base/Base.h" of src/mid, which comes after it'),
    ('an angle include up the folder order', {'src/low/Bad.h': '#include <mid/base/Base.h>\n'},
     'src/low includes "mid/base/Base.h" of src/mid'),
    ('a quoted include up the subfolder order', {'src/mid/base/Bad.h': '#include "mid/top/Top.h"\n'},
     'src/mid/base includes "top/Top.h" of src/mid/top, which comes after it in src/mid/LAYERS'),
    ('an angle include up the subfolder order', {'src/mid/base/Bad.h': '#include <mid/top/Top.h>\n'},
     'of src/mid/top, which comes after it in src/mid/LAYERS'),
    ('a relative include up the subfolder order', {'src/mid/base/Bad.h': '#include "../top/Top.h"\n'},
     'of src/mid/top, which comes after it in src/mid/LAYERS'),
    ('a form naming a custom widget header up the folder order',
     {'src/low/Form.ui': '<ui>\n <customwidgets>\n  <customwidget>\n   <header>other/Other.h</header>\n'
                         '  </customwidget>\n </customwidgets>\n</ui>\n'},
     'src/low includes "other/Other.h" of src/other, which comes after it'),
    ('hdr/ including an undeclared src/ folder', {'hdr/engine/Bad.h': '#include "other/Other.h"\n'},
     'hdr/engine includes "other/Other.h" of src/other, which hdr/ does not declare'),
    ('a widget header below the floor', {'src/mid/top/Bad.h': '#include <QWidget>\n'},
     'src/mid includes the widget header <QWidget>'),
    ('a widget header through its module path', {'src/other/Bad.h': '#include <QtWidgets/QDialog>\n'},
     'src/other includes the widget header <QtWidgets/QDialog>'),
    ('the widget module header', {'src/low/Bad.h': '#include <QtWidgets>\n'},
     'src/low includes the widget header <QtWidgets>'),
    ('a subfolder missing from LAYERS', {'src/mid/extra/Extra.h': '#include "mid/base/Base.h"\n'},
     'src/mid/extra: holds sources but is not in src/mid/LAYERS'),
    ('a source at a top that LAYERS does not keep', {'src/mid/Loose.h': ''},
     'src/mid/Loose.h: at the top of src/mid'),
    ('a declared subfolder that does not exist', {'src/mid/LAYERS': 'base top gone\n'},
     'src/mid/LAYERS: declares "gone", which does not exist'),
    ('subfolders without LAYERS', {'src/other/a/A.h': '', 'src/other/b/B.h': '#include "other/a/A.h"\n'},
     'src/other: has subfolders with sources (a b) but no LAYERS'),
    ('the top above its subfolders, included from below',
     {'src/mid/LAYERS': 'base top .\n', 'src/mid/Hub.h': '#include "mid/top/Top.h"\n',
      'src/mid/base/Bad.h': '#include "mid/Hub.h"\n'},
     'src/mid/base includes "Hub.h" of src/mid/., which comes after it'),
    ('the top including its subfolders', {'src/mid/LAYERS': 'base top .\n', 'src/mid/Hub.h': '#include "mid/top/Top.h"\n'},
     None),
    ('two subfolders sharing a layer include each other',
     {'src/mid/LAYERS': 'base+top\n', 'src/mid/base/Bad.h': '#include "mid/top/Top.h"\n'}, None),
]


def run(check, root):
    result = subprocess.run([sys.executable, check, os.path.join(root, 'tree')] + ARGS + [os.path.join(root, 'tree', 'widgets')],
                            capture_output=True, text=True, timeout=60)
    return result.returncode, result.stdout + result.stderr


def make_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, 'tree', path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w', encoding='utf-8') as out:
            out.write(text)


def main(argv):
    check = argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as root:
        make_tree(root, CLEAN)
        code, output = run(check, root)
        if code != 0:
            failures.append(f'the clean tree fails ({code}):\n{output}')
    for what, planted, expected in CASES:
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {**CLEAN, **planted})
            code, output = run(check, root)
            if expected is None and code != 0:
                failures.append(f'{what}: allowed, but the check fails ({code}):\n{output}')
            elif expected is not None and (code != 1 or expected not in output):
                failures.append(f'{what}: expected exit 1 with "{expected}", got {code}:\n{output}')
    for failure in failures:
        print(failure)
    print(f'{len(CASES) + 1 - len(failures)} of {len(CASES) + 1} cases hold')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
