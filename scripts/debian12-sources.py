#!/usr/bin/env python3
# The Debian 12 (bookworm) suites this machine's apt uses, from /etc/apt/sources.list*, one line each:
# "URI SUITE" for the main component of bookworm, bookworm-updates and bookworm-security. The Debian
# 12 chroot and the set-up's fetch of source packages use the same mirrors as apt does.
import glob, re

def entries(path):
    text = open(path, encoding='utf-8', errors='replace').read()
    if path.endswith('.sources'):
        for stanza in re.split(r'\n\s*\n', text):
            fields = {}
            for line in stanza.splitlines():
                if line.startswith('#') or ':' not in line or line[0].isspace():
                    continue
                key, value = line.split(':', 1)
                fields[key.strip().lower()] = value.split()
            if fields.get('enabled', ['yes'])[0] == 'no' or 'deb' not in fields.get('types', []):
                continue
            for uri in fields.get('uris', []):
                for suite in fields.get('suites', []):
                    yield uri, suite, fields.get('components', [])
    else:
        for line in text.splitlines():
            words = re.sub(r'\[[^]]*\]', '', line.split('#', 1)[0]).split()
            if len(words) >= 3 and words[0] == 'deb':
                yield words[1], words[2], words[3:]

paths = ['/etc/apt/sources.list'] + sorted(glob.glob('/etc/apt/sources.list.d/*.list') +
                                           glob.glob('/etc/apt/sources.list.d/*.sources'))
for path in paths:
    try:
        for uri, suite, components in entries(path):
            if re.fullmatch(r'bookworm(-updates|-security)?', suite) and 'main' in components:
                print('%s %s' % (uri, suite))
    except OSError:
        pass
