#!/usr/bin/python3
"""A loopback TLS server whose answers never end, for the tests of bounded answers.

It offers HTTP/2 and HTTP/1.1 (ALPN) and floods every request with the protocol the client chose: over
HTTP/2, DATA frames as far as the client's flow-control window lets them; over HTTP/1.1, a chunked body as
fast as the socket takes it. Both stop at MOST_BYTES. It prints "port N" once it listens, then "sent N"
(the bytes handed to the socket so far, frames and chunk heads included) as they grow and once more when a
connection ends, and "protocol P" for each connection.

Usage: http2_flood_server.py CERT KEY MOST_BYTES
"""

import socket
import ssl
import sys
import threading

import h2.config
import h2.connection
import h2.events

STEP = 256 * 1024
lock = threading.Lock()
sent = 0
reported = 0


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def count(n, force=False):
    global sent, reported
    with lock:
        sent += n
        if force or sent - reported >= STEP:
            reported = sent
            say("sent %d" % sent)


def flood_h2(conn, most):
    config = h2.config.H2Configuration(client_side=False, header_encoding="utf-8")
    h2c = h2.connection.H2Connection(config=config)
    h2c.initiate_connection()
    conn.sendall(h2c.data_to_send())
    streams = []
    while True:
        data = conn.recv(65536)
        if not data:
            return
        for event in h2c.receive_data(data):
            if isinstance(event, h2.events.RequestReceived):
                h2c.send_headers(event.stream_id, [(":status", "200"), ("content-type", "application/json")])
                streams.append(event.stream_id)
        out = h2c.data_to_send()
        if out:
            conn.sendall(out)
            count(len(out))
        # Whatever the window allows, until it is closed; then wait for the client to open it again.
        for stream in list(streams):
            while sent < most:
                room = min(h2c.local_flow_control_window(stream), h2c.max_outbound_frame_size)
                if room <= 0:
                    break
                h2c.send_data(stream, b" " * room)
                out = h2c.data_to_send()
                conn.sendall(out)
                count(len(out))


def flood_http1(conn, most):
    request = b""
    while b"\r\n\r\n" not in request:
        data = conn.recv(65536)
        if not data:
            return
        request += data
    head = request.split(b"\r\n\r\n", 1)[0].lower()
    length = 0
    for line in head.split(b"\r\n"):
        if line.startswith(b"content-length:"):
            length = int(line.split(b":", 1)[1])
    body = request.split(b"\r\n\r\n", 1)[1]
    while len(body) < length:
        data = conn.recv(65536)
        if not data:
            return
        body += data
    conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n")
    chunk = b"%x\r\n%s\r\n" % (STEP // 4, b" " * (STEP // 4))
    while sent < most:
        conn.sendall(chunk)
        count(len(chunk))


def serve(conn, context, most):
    try:
        tls = context.wrap_socket(conn, server_side=True)
    except (ssl.SSLError, OSError):
        conn.close()
        return
    protocol = tls.selected_alpn_protocol() or "http/1.1"
    say("protocol %s" % protocol)
    try:
        if protocol == "h2":
            flood_h2(tls, most)
        else:
            flood_http1(tls, most)
    except (OSError, ssl.SSLError):
        pass
    finally:
        count(0, force=True)
        try:
            tls.close()
        except OSError:
            pass


def main():
    cert, key, most = sys.argv[1], sys.argv[2], int(sys.argv[3])
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    context.set_alpn_protocols(["h2", "http/1.1"])
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    say("port %d" % listener.getsockname()[1])
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn, context, most), daemon=True).start()


if __name__ == "__main__":
    main()
