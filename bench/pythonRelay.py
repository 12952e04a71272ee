#!/usr/bin/python3
# The relay benchmark's second baseline: the judging relay as a short Python program does it, one
# select() over the calculation server, the judges' listener and the judges, with the framing of
# bench_bare_relay (text CR LF in, STX text ETX out to every judge; what judges send is dropped).
#   bench_python_relay <server port>   prints the judges' port, then relays until the server goes
import select, socket, sys

calc = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
hub = socket.create_server(("127.0.0.1", 0))
print(hub.getsockname()[1], flush=True)
judges, held = [], b""
while True:
    for s in select.select([calc, hub] + judges, [], [])[0]:
        if s is hub:
            judges.append(hub.accept()[0])
        elif s is calc:
            data = calc.recv(8192)
            if not data:
                sys.exit(0)
            *lines, held = (held + data).split(b"\n")
            for line in lines:
                framed = b"\x02" + line.replace(b"\r", b"")[:4096] + b"\x03"
                for j in judges:
                    j.sendall(framed)
        elif not s.recv(512):
            judges.remove(s)
            s.close()
