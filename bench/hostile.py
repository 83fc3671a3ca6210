#!/usr/bin/env python3
"""Hostile connections against the application server on loopback.

Front phase: while 20 real clients call EchoString (a new connection per
call, as the desktop client does), the script opens
  --idle   connections that send nothing          (default 1000, from 127.0.0.2)
  --slow   connections that send a frame one byte
           per second, reconnecting when cut off  (default 1000, from 127.0.0.3)
  --big    connections that announce a 60 MiB frame
           in the 4-byte length and stop          (default 200,  from 127.0.0.4)
Web phase: while 20 real clients fetch the account request form (a new
connection per page, each client from its own address 127.0.1.x, as
visitors of the web pages are), against the web port
  --web-slow-headers  requests whose headers come one
                      byte per second             (default 200,  from 127.0.0.5)
  --web-slow-bodies   form posts whose 1 KiB body comes
                      one byte per second         (default 200,  from 127.0.0.6)
  --web-idle          connections that send nothing (default 1000, from 127.0.0.7)
Each phase prints the real clients' calls, p50/p99 and errors, first without
the attack and then under it, and what became of the attackers' connections.
Attackers reconnect a second after they are refused or cut off.

    bench/hostile.py --server build-rel/bin/kolvar-server [--seconds 60] [--phases front,web] [-- serve options]

Each kind of attacker comes from its own loopback address and the real
clients from 127.0.0.1, as they would from different hosts. Attackers and
real clients run in separate processes, so the attack's own bookkeeping does
not slow the clients it measures.
"""
import argparse
import asyncio
import multiprocessing
import os
import resource
import socket
import struct
import subprocess
import sys
import tempfile
import time

REQUEST = (b'{"id":1,"method":"TServerMethods1.EchoString","params":["merhaba"]}')
PAGE = b'GET /formmailgonder.aspx?id=HOSTILE-1 HTTP/1.1\r\nHost: kolvar\r\nConnection: close\r\n\r\n'
SLOW_HEADERS = (b'GET / HTTP/1.1\r\nHost: kolvar\r\nUser-Agent: ' + b'a' * 200 + b'\r\n\r\n')
SLOW_BODY = (b'POST /formmailgonder.aspx HTTP/1.1\r\nHost: kolvar\r\n'
             b'Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 1024\r\n\r\n')


IP_BIND_ADDRESS_NO_PORT = 24  # Linux: the port is chosen at connect, per destination


async def connect_from(source, port):
    """A connection to the server from the given loopback address. The port
    is left to connect(), which can reuse one still in TIME_WAIT towards
    another destination; bind() alone soon runs out after a few hundred
    thousand connections."""
    sock = socket.socket()
    try:
        sock.setsockopt(socket.IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, 1)
        sock.bind((source, 0))
        sock.setblocking(False)
        await asyncio.get_running_loop().sock_connect(sock, ('127.0.0.1', port))
    except BaseException:
        sock.close()
        raise
    return await asyncio.open_connection(sock=sock)


def frame(payload):
    return struct.pack('>I', len(payload)) + payload


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def percentile(values, p):
    if not values:
        return float('nan')
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * p / 100))]


class Stats:
    def __init__(self):
        self.latencies = []
        self.errors = 0
        self.first_error = None

    def report(self, label, seconds):
        lat = self.latencies
        print(f'{label:>16}: {len(lat):6d} calls  {len(lat) / seconds:7.0f}/s  '
              f'p50 {percentile(lat, 50) * 1000:6.1f} ms  p99 {percentile(lat, 99) * 1000:6.1f} ms  '
              f'errors {self.errors}' + (f' (first: {self.first_error})' if self.first_error else ''))


async def read_frame(reader):
    header = await reader.readexactly(4)
    return await reader.readexactly(struct.unpack('>I', header)[0])


async def read_page(reader):
    return await reader.read()  # Connection: close, the page ends with the connection


async def real_client(port, stats, stop, web=False, source='127.0.0.1'):
    while not stop.is_set():
        start = time.perf_counter()
        writer = None
        try:
            reader, writer = await asyncio.wait_for(connect_from(source, port), 5)
            if web:
                writer.write(PAGE)
                answer = await asyncio.wait_for(read_page(reader), 5)
                if not answer.startswith(b'HTTP/1.1 200') or b'HOSTILE-1' not in answer:
                    raise RuntimeError(answer[:120])
            else:
                writer.write(frame(REQUEST))
                answer = await asyncio.wait_for(read_frame(reader), 5)
                if b'"result":["merhaba"]' not in answer:
                    raise RuntimeError(answer[:120])
            stats.latencies.append(time.perf_counter() - start)
        except Exception as e:  # every failure counts, whatever its kind
            stats.errors += 1
            stats.first_error = stats.first_error or repr(e)[:120]
            await asyncio.sleep(0.05)
        finally:
            if writer:
                writer.close()


class Attack:
    def __init__(self):
        self.opened = 0
        self.refused = 0  # closed by the server before it did anything
        self.cut = 0      # closed by the server later


async def attacker(kind, source, port, attack, stop):
    while not stop.is_set():
        try:
            reader, writer = await connect_from(source, port)
        except OSError:
            attack.refused += 1
            await asyncio.sleep(1)
            continue
        attack.opened += 1
        opened = time.monotonic()
        try:
            if kind == 'big':
                writer.write(struct.pack('>I', 60 * 1024 * 1024))
            if kind in ('slow', 'web-slow-headers', 'web-slow-bodies'):
                if kind == 'slow':
                    payload = frame(REQUEST)
                elif kind == 'web-slow-headers':
                    payload = SLOW_HEADERS
                else:  # headers at once, then the body a byte a second
                    writer.write(SLOW_BODY)
                    payload = b'a' * 1024
                for i in range(len(payload)):
                    if stop.is_set():
                        break
                    writer.write(payload[i:i + 1])
                    await writer.drain()
                    if await wait_closed(reader, 1.0):
                        break
            else:
                while not stop.is_set() and not await wait_closed(reader, 1.0):
                    pass
        except (ConnectionError, OSError):
            pass
        if not stop.is_set():
            if time.monotonic() - opened < 1.5:
                attack.refused += 1
                await asyncio.sleep(1)  # a refused attacker comes back a second later
            else:
                attack.cut += 1
        writer.close()


async def wait_closed(reader, timeout):
    """True once the server has closed the connection (answers are drained)."""
    try:
        data = await asyncio.wait_for(reader.read(65536), timeout)
        return data == b''
    except asyncio.TimeoutError:
        return False


def run_attackers(port, counts, sources, results, stop_after):
    async def go():
        stop = asyncio.Event()
        attacks = {kind: Attack() for kind in counts}
        tasks = [asyncio.create_task(attacker(kind, sources[kind], port, attacks[kind], stop))
                 for kind, n in counts.items() for _ in range(n)]
        await asyncio.sleep(stop_after)
        stop.set()
        await asyncio.gather(*tasks, return_exceptions=True)
        results.put({kind: (a.opened, a.refused, a.cut) for kind, a in attacks.items()})
    asyncio.run(go())


async def measure(port, seconds, clients, web=False):
    stop = asyncio.Event()
    stats = Stats()
    # Web visitors each from an address of their own (127.0.1.x): the web
    # pages allow an address only a few connections.
    tasks = [asyncio.create_task(real_client(port, stats, stop, web, f'127.0.1.{i + 1}' if web else '127.0.0.1'))
             for i in range(clients)]
    await asyncio.sleep(seconds)
    stop.set()
    await asyncio.gather(*tasks, return_exceptions=True)
    return stats


async def phase(name, server, port, args, counts, sources, web):
    print(f'{name} phase')
    quiet = await measure(port, args.warmup, args.clients, web)
    quiet.report('no attack', args.warmup)
    results = multiprocessing.Queue()
    attackers = multiprocessing.Process(target=run_attackers,
                                        args=(port, counts, sources, results, args.seconds + 5))
    attackers.start()
    await asyncio.sleep(5)  # let the attackers connect
    hostile = await measure(port, args.seconds, args.clients, web)
    hostile.report('under attack', args.seconds)
    rss = open(f'/proc/{server.pid}/status').read().split('VmRSS:')[1].split()[0]
    outcome = results.get()
    attackers.join()
    for kind in counts:
        opened, refused, cut = outcome[kind]
        print(f'{kind:>16}: {counts[kind]} attackers, {opened} connections, '
              f'{refused} refused at once, {cut} cut off later')
    print(f'{"server memory":>16}: {int(rss) / 1024:.0f} MiB resident under attack')
    return hostile.errors


async def main(args):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    if hard < 4096:
        print(f'warning: only {hard} file descriptors allowed', file=sys.stderr)

    work = tempfile.mkdtemp(prefix='kolvar-hostile-')
    db = f'sqlite://{work}/kolvar.db'
    subprocess.run([args.server, 'init', '--db', db], check=True, stdout=subprocess.DEVNULL)
    port = free_port()
    web_port = free_port()
    server = subprocess.Popen([args.server, 'serve', '--db', db, '--port', str(port), '--web-port', str(web_port),
                               '--log-level', 'error', '--listen', '127.0.0.1'] + args.serve,
                              stderr=subprocess.DEVNULL)
    phases = args.phases.split(',')
    try:
        for p in (port, web_port):
            for _ in range(100):
                try:
                    socket.create_connection(('127.0.0.1', p), 0.2).close()
                    break
                except OSError:
                    time.sleep(0.1)
        print(f'server: {" ".join(args.serve) or "default limits"}; {args.clients} real clients, '
              f'{args.seconds} s under attack, {args.warmup} s without')
        errors = 0
        if 'front' in phases:
            errors += await phase('front', server, port, args,
                                  {'idle': args.idle, 'slow': args.slow, 'big': args.big},
                                  {'idle': '127.0.0.2', 'slow': '127.0.0.3', 'big': '127.0.0.4'}, False)
        if 'web' in phases:
            errors += await phase('web', server, web_port, args,
                                  {'web-slow-headers': args.web_slow_headers,
                                   'web-slow-bodies': args.web_slow_bodies, 'web-idle': args.web_idle},
                                  {'web-slow-headers': '127.0.0.5', 'web-slow-bodies': '127.0.0.6',
                                   'web-idle': '127.0.0.7'}, True)
        return 0 if errors == 0 else 1
    finally:
        server.terminate()
        server.wait(30)


if __name__ == '__main__':
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument('--server', default=os.environ.get('KOLVAR_SERVER', 'build-rel/bin/kolvar-server'))
    p.add_argument('--seconds', type=int, default=60)
    p.add_argument('--warmup', type=int, default=10)
    p.add_argument('--clients', type=int, default=20)
    p.add_argument('--idle', type=int, default=1000)
    p.add_argument('--slow', type=int, default=1000)
    p.add_argument('--big', type=int, default=200)
    p.add_argument('--web-slow-headers', type=int, default=200)
    p.add_argument('--web-slow-bodies', type=int, default=200)
    p.add_argument('--web-idle', type=int, default=1000)
    p.add_argument('--phases', default='front,web', help='front, web or both, comma separated')
    p.add_argument('serve', nargs='*', help='extra serve options, after --')
    sys.exit(asyncio.run(main(p.parse_args())))
