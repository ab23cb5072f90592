#!/usr/bin/env python3
# A loopback RTSP server for the video receiver tests: GStreamer's RTSP server
# at rtsp://127.0.0.1:<port>/test, over UDP or TCP as the client asks.
#
#   rtsp_server.py check
#       exits with 0 when everything the server needs is installed, else says
#       what is missing (its last line) and exits with 1;
#   rtsp_server.py <port> <width> <height>
#       serves a live H.264 test pattern GStreamer encodes itself;
#   rtsp_server.py <port> relay <udp port> h264|h265
#       re-serves the RTP stream a sender (ffmpeg) sends to 127.0.0.1:<udp
#       port>, slice by slice as the sender cut its pictures, with the
#       parameter sets repeated before every slice of a key picture, as many
#       IP cameras send them.
import sys

try:
    import gi
    gi.require_version("Gst", "1.0")
    gi.require_version("GstRtspServer", "1.0")
    from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402
except (ImportError, ValueError) as error:
    sys.exit("GStreamer's RTSP server is not installed (gir1.2-gst-rtsp-server-1.0, python3-gi): %s" % error)

Gst.init(None)

# The elements the two streams are made of, with the Debian package of each.
# Without one the server still starts and listens, and only a client's
# request fails: the tests ask first (rtsp_server.py check) and end at once.
ELEMENTS = {
    "videotestsrc": "gstreamer1.0-plugins-base",
    "x264enc": "gstreamer1.0-plugins-ugly",
    "udpsrc": "gstreamer1.0-plugins-good",
    "rtph264depay": "gstreamer1.0-plugins-good",
    "rtph265depay": "gstreamer1.0-plugins-good",
    "rtph264pay": "gstreamer1.0-plugins-good",
    "rtph265pay": "gstreamer1.0-plugins-good",
    "h264parse": "gstreamer1.0-plugins-bad",
    "h265parse": "gstreamer1.0-plugins-bad",
}
if sys.argv[1] == "check":
    missing = ["%s (%s)" % (name, package) for name, package in ELEMENTS.items()
               if Gst.ElementFactory.find(name) is None]
    if missing:
        sys.exit("GStreamer elements of the RTSP server are not installed: " + ", ".join(missing))
    sys.exit(0)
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
