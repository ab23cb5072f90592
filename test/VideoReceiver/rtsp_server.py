#!/usr/bin/env python3
# A loopback RTSP server for the video receiver tests: GStreamer's RTSP server
# at rtsp://127.0.0.1:<port>/test, over UDP or TCP as the client asks.
#
#   rtsp_server.py <port> <width> <height>
#       serves a live H.264 test pattern GStreamer encodes itself;
#   rtsp_server.py <port> relay <udp port> h264|h265
#       re-serves the RTP stream a sender (ffmpeg) sends to 127.0.0.1:<udp
#       port>, slice by slice as the sender cut its pictures, with the
#       parameter sets repeated before every slice of a key picture, as many
#       IP cameras send them.
import sys

import gi
gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402

Gst.init(None)
port = sys.argv[1]
if sys.argv[2] == "relay":
    udp_port, codec = sys.argv[3], sys.argv[4]
    launch = (
        "( udpsrc address=127.0.0.1 port=%s "
        "caps=\"application/x-rtp,media=video,clock-rate=90000,encoding-name=%s,payload=96\" "
        "! rtp%sdepay ! %sparse ! rtp%spay name=pay0 pt=96 config-interval=-1 )"
        % (udp_port, codec.upper(), codec, codec, codec))
else:
    width, height = sys.argv[2], sys.argv[3]
    launch = (
        "( videotestsrc is-live=true ! video/x-raw,width=%s,height=%s,framerate=25/1 "
        "! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=25 "
        "! rtph264pay name=pay0 pt=96 config-interval=1 )" % (width, height))
server = GstRtspServer.RTSPServer()
server.set_address("127.0.0.1")
server.set_service(port)
factory = GstRtspServer.RTSPMediaFactory()
factory.set_launch(launch)
factory.set_shared(True)
server.get_mount_points().add_factory("/test", factory)
if server.attach(None) == 0:
    sys.exit("cannot listen on port " + port)
print("ready", flush=True)
GLib.MainLoop().run()
