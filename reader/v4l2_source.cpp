/*
 * Captures frames from a V4L2 node through memory-mapped buffers and carries register messages
 * over UVC extension-unit queries. A source is opened, checked and given a format, then its
 * buffers are mapped and queued before streaming starts. NextFrame waits on the device and on an
 * eventfd together, so Wake can end the wait from another thread. The newest buffer is lent to the
 * caller and goes back to the driver on the following call. The register transport uses a
 * descriptor of its own, apart from the capture one.
 */
#include "v4l2_source.h"

#include <errno.h>
#include <fcntl.h>
#include <libv4l2.h>
#include <linux/usb/video.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "registers.h"

namespace pyxora {

namespace {

constexpr unsigned kBufferCount = 4;
constexpr int kPollMs = 1000;

// A signal can interrupt the ioctl before it has done its work, so EINTR means trying again. Other
// errors go to the caller through errno.
int Xioctl(int fd, unsigned long request, void* arg)
{
    int r;
    do {
        r = v4l2_ioctl(fd, request, arg);
    } while (r < 0 && errno == EINTR);
    return r;
}

class V4l2FrameSource : public FrameSource {
public:
    explicit V4l2FrameSource(std::string node) : node_(std::move(node)) {}
    ~V4l2FrameSource() override { Close(); }

    bool Open() override
    {
        // Created before the device is opened, so that Wake has something to write to. If the
        // device then fails to open, Close still releases it.
        wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_fd_ < 0) return false;
        // O_NONBLOCK is needed by NextFrame, which dequeues until EAGAIN; on a blocking descriptor
        // that loop would hang once the queue was empty.
        fd_ = v4l2_open(node_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        return fd_ >= 0;
    }

    bool CheckCapabilities() override
    {
        v4l2_capability cap{};
        if (Xioctl(fd_, VIDIOC_QUERYCAP, &cap) < 0) return false;
        // When the flag is set, device_caps describes this node, while capabilities covers the
        // whole device and may list functions of its other nodes.
        const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? cap.device_caps : cap.capabilities;
        return (caps & V4L2_CAP_VIDEO_CAPTURE) != 0 && (caps & V4L2_CAP_STREAMING) != 0;
    }

    bool RequestFormat(int32_t width, int32_t height, uint32_t pixel_format) override
    {
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        fmt.fmt.pix.width = static_cast<uint32_t>(width);
        fmt.fmt.pix.height = static_cast<uint32_t>(height);
        fmt.fmt.pix.pixelformat = pixel_format;
        fmt.fmt.pix.field = V4L2_FIELD_ANY;
        // The driver may adjust the size or pixel format and still report success, so the format
        // in force has to be fetched with ReadFormat.
        return Xioctl(fd_, VIDIOC_S_FMT, &fmt) == 0;
    }

    bool ReadFormat(FrameFormat* format) override
    {
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Xioctl(fd_, VIDIOC_G_FMT, &fmt) < 0) return false;
        // Bounds the driver's values before the casts to int32_t and keeps width times height
        // within 32 unsigned bits.
        if (fmt.fmt.pix.width > 65535 || fmt.fmt.pix.height > 65535 || fmt.fmt.pix.bytesperline > 1u << 24)
            return false;
        format->width = static_cast<int32_t>(fmt.fmt.pix.width);
        format->height = static_cast<int32_t>(fmt.fmt.pix.height);
        format->bytes_per_line = static_cast<int32_t>(fmt.fmt.pix.bytesperline);
        format->pixel_format = fmt.fmt.pix.pixelformat;
        return true;
    }

    bool MapBuffers() override
    {
        v4l2_requestbuffers req{};
        req.count = kBufferCount;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        if (Xioctl(fd_, VIDIOC_REQBUFS, &req) < 0 || req.count == 0) return false;
        // The driver may grant a different number of buffers than requested, so the loop follows
        // the count it wrote back.
        for (unsigned i = 0; i < req.count; ++i) {
            v4l2_buffer buf{};
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            buf.index = i;
            if (Xioctl(fd_, VIDIOC_QUERYBUF, &buf) < 0) return false;
            void* start = v4l2_mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buf.m.offset);
            if (start == MAP_FAILED) return false;
            // Recorded before queueing, so Close unmaps this buffer even if a later step fails.
            // Its position in buffers_ equals the driver's index, which NextFrame relies on.
            buffers_.push_back({static_cast<uint8_t*>(start), buf.length});
            if (Xioctl(fd_, VIDIOC_QBUF, &buf) < 0) return false;
        }
        return true;
    }

    bool StartStreaming() override
    {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        streaming_ = Xioctl(fd_, VIDIOC_STREAMON, &type) == 0;
        return streaming_;
    }

    FrameWait NextFrame(Frame* frame) override
    {
        // The previous frame's buffer goes back here, so its data is valid until the next call or
        // Close. Without this the driver would run out of buffers to fill.
        if (held_) {
            Xioctl(fd_, VIDIOC_QBUF, &held_buf_);
            held_ = false;
        }
        for (;;) {
            pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {fd_, POLLIN, 0}};
            const int r = ::poll(fds, 2, kPollMs);
            if (r < 0) {
                if (errno == EINTR) continue;
                return FrameWait::kEnded;
            }
            // Checked before the device, so a stop wins over waiting frames. The eventfd is not
            // read, so it stays readable and later calls stop too.
            if ((fds[0].revents & POLLIN) != 0) return FrameWait::kStopped;
            // A timeout is not an end: a reader that delivers nothing for a second is simply
            // polled again.
            if (r == 0) continue;
            // Take every finished buffer, keep the newest and give the older ones straight back.
            bool got = false;
            v4l2_buffer last{};
            for (;;) {
                v4l2_buffer buf{};
                buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
                buf.memory = V4L2_MEMORY_MMAP;
                if (Xioctl(fd_, VIDIOC_DQBUF, &buf) < 0) {
                    if (errno == EAGAIN) break;
                    return FrameWait::kEnded;  // ENODEV, EIO: the reader is gone
                }
                // The index is used on buffers_ below, so one out of range ends the stream.
                if (buf.index >= buffers_.size()) return FrameWait::kEnded;
                // With buffers 1, 2 and 3 finished, 1 and 2 are requeued and 3 is kept, so a slow
                // caller gets the latest picture and not a backlog.
                if (got) Xioctl(fd_, VIDIOC_QBUF, &last);
                last = buf;
                got = true;
            }
            if (!got) {
                // An error or hang-up counts only when no buffer could be taken, so a last
                // finished frame is still delivered.
                if ((fds[1].revents & (POLLERR | POLLHUP)) != 0) return FrameWait::kEnded;
                continue;
            }
            held_buf_ = last;
            held_ = true;
            const Buffer& b = buffers_[last.index];
            frame->data = b.start;
            // Caps the reported size at the mapped length, so a reader of the frame stays inside
            // the mapping.
            frame->bytes = last.bytesused <= b.length ? last.bytesused : b.length;
            // Joins seconds and microseconds: 12 s and 345678 us give 12345678.
            frame->time_us = static_cast<int64_t>(last.timestamp.tv_sec) * 1000000 + last.timestamp.tv_usec;
            frame->error = (last.flags & V4L2_BUF_FLAG_ERROR) != 0;
            return FrameWait::kFrame;
        }
    }

    void Wake() override
    {
        if (wake_fd_ < 0) return;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
    }

    bool StopStreaming() override
    {
        if (!streaming_) return true;
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        streaming_ = false;
        // Streaming off takes all buffers out of the driver's queues, so the held one must not be
        // requeued afterwards.
        held_ = false;
        return Xioctl(fd_, VIDIOC_STREAMOFF, &type) == 0;
    }

    void Close() override
    {
        // Can be called repeatedly, and the destructor does so: each descriptor is reset to -1
        // once closed. Streaming stops before the buffers are unmapped, and the device closes
        // after that.
        if (fd_ >= 0) {
            StopStreaming();
            for (const Buffer& b : buffers_) v4l2_munmap(b.start, b.length);
            buffers_.clear();
            v4l2_close(fd_);
            fd_ = -1;
        }
        if (wake_fd_ >= 0) {
            ::close(wake_fd_);
            wake_fd_ = -1;
        }
    }

private:
    struct Buffer {
        uint8_t* start;
        std::size_t length;
    };
    std::string node_;
    int fd_ = -1;
    int wake_fd_ = -1;
    bool streaming_ = false;
    std::vector<Buffer> buffers_;
    bool held_ = false;
    v4l2_buffer held_buf_{};
};

// Owns fd_ and closes it on destruction. Results are 0 or a negative errno, and 0 matches kRegOk.
class UvcRegisterTransport : public RegisterTransport {
public:
    UvcRegisterTransport(int fd, uint8_t unit) : fd_(fd), unit_(unit) {}
    ~UvcRegisterTransport() override { ::close(fd_); }

    int32_t Set(const uint8_t data[4]) override
    {
        // The query structure takes a pointer to non-const data, so the message is copied first.
        uint8_t buf[4];
        std::memcpy(buf, data, 4);
        return Query(UVC_SET_CUR, buf);
    }
    int32_t Get(uint8_t data[4]) override { return Query(UVC_GET_CUR, data); }

private:
    int32_t Query(uint8_t query, uint8_t* data)
    {
        uvc_xu_control_query q{};
        q.unit = unit_;
        q.selector = static_cast<uint8_t>(kRegisterPropertyId);
        q.query = query;
        // The size matches the four-byte register message.
        q.size = 4;
        q.data = data;
        int r;
        do {
            r = ::ioctl(fd_, UVCIOC_CTRL_QUERY, &q);
        } while (r < 0 && errno == EINTR);
        return r < 0 ? -errno : 0;
    }

    int fd_;
    uint8_t unit_;
};

}  // namespace

std::unique_ptr<FrameSource> V4l2FrameSourceFactory::Create(const DeviceEntry& device)
{
    return std::make_unique<V4l2FrameSource>(device.node);
}

std::unique_ptr<RegisterTransport> UvcRegisterTransportFactory::Open(const DeviceEntry& device)
{
    uint8_t unit = 0;
    if (!device.usb_path.empty()) {
        std::ifstream in(device.usb_path + "/descriptors", std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A missing or unreadable descriptor file leaves the list empty, which gives unit 0.
        unit = FindExtensionUnit(bytes.data(), bytes.size());
    }
    const int fd = ::open(device.node.c_str(), O_RDWR | O_CLOEXEC);
    // A null transport makes ReaderRegisters::Open report kRegNoInterface.
    if (fd < 0) return nullptr;
    return std::make_unique<UvcRegisterTransport>(fd, unit);
}

}  // namespace pyxora
