#!/usr/bin/env python3
"""Turns recorded traffic into seed inputs for the fuzz targets.

Record with the server's frame dump, e.g.
    KOLVAR_DUMP_FRAMES=/tmp/frames ctest -R 'tst_front|tst_realserver'
then run
    fuzz/make_corpus.py /tmp/frames
Each seed is named after the hash of its bytes, so running it again only adds.
"""
import hashlib
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
MAX_SEED = 8192  # libFuzzer's inputs stay small; big ones only slow it down


def catalogue():
    """Method names in catalogue order and the distinct value kinds the request
    target numbers the same way (parameters, then result, first seen first)."""
    text = open(os.path.join(HERE, '..', 'src/common/remote/catalogue_table.inc')).read()
    params = {}
    for name, body in re.findall(r'static const ParamDef p_(\w+)\[\] = \{(.*?)\};', text, re.S):
        params[name] = re.findall(r'\{"\w*", ValueKind::(\w+), "(\w*)", (?:true|false)\}', body)
    methods, kinds = [], []
    for name, pname, result, rclass in re.findall(
            r'\{"(\w+)", (p_\w+|nullptr), \d+, ValueKind::(\w+), "(\w*)", MethodUse::\w+\}', text):
        methods.append(name)
        for k in params.get(pname[2:], []) + [(result, rclass)]:
            if k not in kinds:
                kinds.append(k)
    return methods, kinds


def save(target, data):
    if len(data) > MAX_SEED:
        return
    folder = os.path.join(HERE, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, hashlib.sha1(data).hexdigest()[:16]), 'wb') as f:
        f.write(data)


def compact(value):
    return json.dumps(value, ensure_ascii=False, separators=(',', ':')).encode()


def walk(value, found):
    """Tables and transfer objects nested anywhere in a message."""
    if isinstance(value, dict):
        if 'columns' in value and 'rows' in value:
            found.append(('table', value))
        if 'type' in value and 'fields' in value:
            found.append(('object', value))
        for v in value.values():
            walk(v, found)
    elif isinstance(value, list):
        for v in value:
            walk(v, found)


def main(folder):
    methods, kinds = catalogue()
    kind_index = {}
    for i, (kind, cls) in enumerate(kinds):
        kind_index.setdefault(kind, []).append((i, cls))
    names = sorted(os.listdir(folder))
    stream = b''
    for name in names:
        if not name.endswith('-request'):
            continue
        request = open(os.path.join(folder, name), 'rb').read()
        response_path = os.path.join(folder, name[:-len('request')] + 'response')
        response = open(response_path, 'rb').read() if os.path.exists(response_path) else b''
        for raw in (request, response):
            save('json', raw)
        save('request', b'\x00\x00' + request)
        frame = len(request).to_bytes(4, 'big') + request
        if len(stream) + len(frame) < 4096:
            stream += frame
        try:
            message = json.loads(request)
        except (ValueError, RecursionError):
            continue
        if not isinstance(message, dict) or not isinstance(message.get('method'), str):
            continue
        method = message['method'].split('.')[-1]
        if method in methods and response:
            save('request', b'\x01' + bytes([methods.index(method) % 256]) + response)
        found = []
        for raw in (request, response):
            try:
                walk(json.loads(raw), found)
            except (ValueError, RecursionError):
                pass
        for what, value in found:
            text = compact(value)
            if what == 'table':
                save('table', text)
                for i, _ in kind_index.get('DataPacket', []) + kind_index.get('Reader', []):
                    save('request', b'\x02' + bytes([i]) + text)
            else:
                save('transfer', text)
                cls = value['type'].split('.')[-1]
                for i, c in kind_index.get('Object', []):
                    if c == cls:
                        save('request', b'\x02' + bytes([i]) + text)
    # One recorded conversation as a byte stream, under a few frame limits.
    for limit in (b'\xff', b'\x08', b'\x40'):
        save('frame', b'\x07' + limit + stream)


if __name__ == '__main__':
    main(sys.argv[1])
