#!/usr/bin/env python3
"""Latency of one user's requests while other clients misbehave, against a fresh zumoserver:
  1. a flood of 200 connections signing in with a wrong password, again and again:
     p50/p99 of "getUser" for the signed-in user                      target: p99 under 50 ms
  2. 2,000 idle connections plus 200 PUT connections trickling a byte now and then:
     p50/p99 of a content GET (64 KiB) for the signed-in user         target: p99 under 50 ms
Usage: bench/server/hostile.py [BUILD_DIR] [SAMPLES]   (default build, 200 samples each)"""
import asyncio, json, os, resource, ssl, subprocess, sys, tempfile, time, urllib.request

build = sys.argv[1] if len(sys.argv) > 1 else "build"
samples = int(sys.argv[2]) if len(sys.argv) > 2 else 200
server_bin = os.path.join(build, "server", "zumoserver")
if not os.access(server_bin, os.X_OK):
    sys.exit(f"no {server_bin}: build the zumoserver target first")
# 2,200 connections on this side as well.
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100 * (len(values) - 1))))]


async def request(host, port, text):
    """One request on a fresh connection; returns (status, seconds)."""
    start = time.perf_counter()
    reader, writer = await asyncio.open_connection(host, port)
    writer.write(text.encode())
    await writer.drain()
    head = await reader.readuntil(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":")[1])
    await reader.readexactly(length)
    elapsed = time.perf_counter() - start
    writer.close()
    return int(head[9:12]), elapsed


async def measure(host, port, target, count):
    times = []
    for _ in range(count):
        status, elapsed = await request(host, port, f"GET {target} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        assert status in (200, 206), status
        times.append(elapsed * 1000)
        await asyncio.sleep(0.01)
    return times


async def flood_logins(host, port, stop):
    async def one():
        while not stop.is_set():
            try:
                await request(host, port, "GET /svc/api/loginUser?email=demo%40zumo.test&password=wrong HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            except (ConnectionError, asyncio.IncompleteReadError):
                pass
    await asyncio.gather(*(one() for _ in range(200)))


async def hold(host, port, put_target, stop):
    idle, slow = [], []
    for _ in range(2000):
        idle.append(await asyncio.open_connection(host, port))
    for i in range(200):
        reader, writer = await asyncio.open_connection(host, port)
        writer.write(f"PUT {put_target(i)} HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n\r\nx".encode())
        slow.append((reader, writer))
    while not stop.is_set():  # a byte now and then on each slow PUT
        for _, writer in slow:
            if not writer.is_closing():
                writer.write(b"x")
        await asyncio.sleep(1)
    for _, writer in idle + slow:
        writer.close()
    return sum(1 for _, w in slow if w.is_closing())


def main():
    work = tempfile.mkdtemp()
    out = open(os.path.join(work, "server.out"), "w+")
    server = subprocess.Popen([server_bin, "--port", "0", "--data", os.path.join(work, "data"), "--demo"],
                              stdout=out, stderr=subprocess.DEVNULL)
    try:
        for _ in range(600):
            out.seek(0)
            text = out.read()
            if "listening on" in text:
                break
            time.sleep(0.1)
        hostport = text.split("listening on ")[1].split()[0]
        host, port = hostport.rsplit(":", 1)
        port = int(port)
        context = ssl.create_default_context(cafile=os.path.join(work, "data", "cert.pem"))
        login = json.load(urllib.request.urlopen(
            f"https://localhost:{port}/svc/api/loginUser?email=demo%40zumo.test&password=zumo-demo", context=context))
        token = login["valtoken"]
        api = f"http://{hostport}/svc/api"
        devices = json.load(urllib.request.urlopen(f"{api}/listDevices?valtoken={token}"))["devices"]
        device = devices[0]["deviceid"]
        service = devices[0]["services"][0]["serviceid"]

        def create(name):
            answer = json.load(urllib.request.urlopen(
                f"{api}/createFile?valtoken={token}&deviceid={device}&serviceid={service}&filename={name}&type=0"))
            return answer["file"]["fileid"]
        files = f"/svc/files/{token}/{device}/{service}"
        sample = create("sample.bin")
        put = urllib.request.Request(f"http://{hostport}{files}/{sample}", data=os.urandom(65536), method="PUT")
        urllib.request.urlopen(put).read()
        slow_ids = [create(f"slow{i}.bin") for i in range(200)]

        async def scenario(background, target):
            stop = asyncio.Event()
            task = asyncio.create_task(background(stop))
            await asyncio.sleep(2)  # let it take hold
            times = await measure(host, port, target, samples)
            stop.set()
            result = await task
            return times, result

        get_user = f"/svc/api/getUser?valtoken={token}"
        quiet = asyncio.run(measure(host, port, get_user, samples))
        flood, _ = asyncio.run(scenario(lambda stop: flood_logins(host, port, stop), get_user))
        content = f"{files}/{sample}"
        quiet_get = asyncio.run(measure(host, port, content, samples))
        held, ended = asyncio.run(scenario(
            lambda stop: hold(host, port, lambda i: f"{files}/{slow_ids[i]}", stop), content))
        status = open(f"/proc/{server.pid}/status").read()
        rss = [l for l in status.splitlines() if l.startswith("VmRSS")][0]
        fds = len(os.listdir(f"/proc/{server.pid}/fd"))

        def line(name, times):
            print(f"{name:58s} p50 {percentile(times, 50):7.1f} ms  p99 {percentile(times, 99):7.1f} ms")
        line("getUser, quiet", quiet)
        line("getUser, 200 connections failing to sign in", flood)
        line("content GET 64 KiB, quiet", quiet_get)
        line("content GET 64 KiB, 2,000 idle + 200 slow PUT connections", held)
        print(f"slow PUT connections the service had ended by then: {ended} of 200; "
              f"server afterwards: {rss.split(':')[1].strip()}, {fds} descriptors")
    finally:
        server.terminate()
        server.wait()


main()
