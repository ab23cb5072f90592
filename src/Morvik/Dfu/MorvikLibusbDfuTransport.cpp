/*
 * Reaches one DFU bootloader over libusb: finds it, claims its DFU interface and carries the
 * descriptor reads and class requests. open() scans the connected devices for an accepted id with
 * a DFU-mode interface and keeps the handle and interface number, which the transfers then use;
 * without a handle they return false. The libusb context is made at the first open() and lasts
 * until the destructor, while close() ends just the device connection.
 */
#include "MorvikLibusbDfuTransport.h"

#include "VntLoggingCategory.h"

#include <QSettings>

#include <libusb.h>

VNT_LOGGING_CATEGORY(MorvikLibusbDfuLog, "MorvikLibusbDfuLog")

namespace {

constexpr uint8_t kDfuClass       = 0xFE;
constexpr uint8_t kDfuSubclass    = 1;
// Protocol 2 is DFU mode; a device still running its application reports 1 for its DFU interface.
constexpr uint8_t kDfuModeProtocol = 2;
constexpr int     kDescriptorTimeoutMsecs = 5000;

} // namespace

MorvikLibusbDfuTransport::DeviceIds MorvikLibusbDfuTransport::parseIds(const QString& text)
{
    DeviceIds ids;
    for (const QString& entry : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = entry.trimmed().split(QLatin1Char(':'));
        bool okVendor  = false;
        bool okProduct = false;
        if (parts.size() == 2) {
            const uint vendor  = parts[0].toUInt(&okVendor, 16);
            const uint product = parts[1].toUInt(&okProduct, 16);
            // The range is tested before narrowing: 10483 would otherwise be cut to 0483. In
            // 0483:DF11,1234 the first entry is taken and the second, having no colon, is logged
            // and passed over.
            if (okVendor && okProduct && vendor <= 0xFFFF && product <= 0xFFFF) {
                ids.append({ uint16_t(vendor), uint16_t(product) });
                continue;
            }
        }
        qCWarning(MorvikLibusbDfuLog) << "Ignoring DFU device id" << entry;
    }
    return ids;
}

MorvikLibusbDfuTransport::DeviceIds MorvikLibusbDfuTransport::acceptedIds()
{
    QSettings settings;
    // The default applies only when the key is absent. A stored value without a valid entry gives
    // an empty list, and open() then finds no board.
    return parseIds(settings.value(QStringLiteral("MorvikFirmwareUpdateController/dfuDeviceIds"), QStringLiteral("0483:DF11")).toString());
}

MorvikLibusbDfuTransport::MorvikLibusbDfuTransport(const DeviceIds& accepted)
    : _accepted(accepted)
{
}

MorvikLibusbDfuTransport::~MorvikLibusbDfuTransport()
{
    close();
    if (_context) {
        libusb_exit(_context);
    }
}

bool MorvikLibusbDfuTransport::open()
{
    // Also leaves _handle null, which the device loop below needs in order to run.
    close();
    // libusb starts its own hot-plug thread: only once an update looks for a board.
    if (!_context && !_initFailed) {
        const int result = libusb_init(&_context);
        if (result != LIBUSB_SUCCESS) {
            qCWarning(MorvikLibusbDfuLog) << "libusb unavailable:" << libusb_error_name(result);
            _context    = nullptr;
            // Remembered so that repeated detection does not retry and log the same failure at
            // each tick.
            _initFailed = true;
        }
    }
    if (!_context) {
        return false;
    }
    libusb_device** devices = nullptr;
    const ssize_t count = libusb_get_device_list(_context, &devices);
    if (count < 0) {
        return false;
    }
    for (ssize_t i = 0; i < count && !_handle; ++i) {
        libusb_device* device = devices[i];
        libusb_device_descriptor descriptor {};
        if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS
            || !_accepted.contains({ descriptor.idVendor, descriptor.idProduct })) {
            continue;
        }
        libusb_config_descriptor* config = nullptr;
        if (libusb_get_active_config_descriptor(device, &config) != LIBUSB_SUCCESS) {
            continue;
        }
        int interfaceNumber = -1;
        uint8_t interfaceString = 0;
        // The break leaves only the inner loop; the test of interfaceNumber ends the outer one, so
        // the first DFU-mode setting wins.
        for (int n = 0; n < config->bNumInterfaces && interfaceNumber < 0; ++n) {
            for (int a = 0; a < config->interface[n].num_altsetting; ++a) {
                const libusb_interface_descriptor& alt = config->interface[n].altsetting[a];
                if (alt.bInterfaceClass == kDfuClass && alt.bInterfaceSubClass == kDfuSubclass
                    && alt.bInterfaceProtocol == kDfuModeProtocol) {
                    interfaceNumber = alt.bInterfaceNumber;
                    interfaceString = alt.iInterface;
                    break;
                }
            }
        }
        libusb_free_config_descriptor(config);
        if (interfaceNumber < 0) {
            continue;   // an accepted board, but not in its bootloader
        }
        libusb_device_handle* handle = nullptr;
        if (libusb_open(device, &handle) != LIBUSB_SUCCESS) {
            qCWarning(MorvikLibusbDfuLog) << "Cannot open DFU device" << Qt::hex << descriptor.idVendor << descriptor.idProduct;
            continue;
        }
        // The class requests go to this interface, so a device that cannot be claimed is closed
        // again and the next one is tried.
        if (libusb_claim_interface(handle, interfaceNumber) != LIBUSB_SUCCESS) {
            libusb_close(handle);
            continue;
        }
        // Zeroed and read with one byte to spare, so the text ends in a null. It serves the log
        // only, and a failed read does not reject the board.
        unsigned char name[256] = {};
        if (interfaceString) {
            libusb_get_string_descriptor_ascii(handle, interfaceString, name, sizeof(name) - 1);
        }
        qCInfo(MorvikLibusbDfuLog).nospace() << "DFU device " << QString::asprintf("%04x:%04x", descriptor.idVendor, descriptor.idProduct)
                                             << " interface " << interfaceNumber << " \"" << reinterpret_cast<const char*>(name) << "\"";
        _handle    = handle;
        _interface = interfaceNumber;
    }
    // The 1 drops the list's reference to each device; the open handle keeps its own, so the
    // chosen device stays valid.
    libusb_free_device_list(devices, 1);
    return _handle != nullptr;
}

void MorvikLibusbDfuTransport::close()
{
    if (_handle) {
        libusb_release_interface(_handle, _interface);
        libusb_close(_handle);
        _handle = nullptr;
    }
}

bool MorvikLibusbDfuTransport::_descriptor(uint8_t type, uint8_t index, int length, QByteArray& descriptor)
{
    if (!_handle) {
        return false;
    }
    descriptor.resize(length);
    // The value holds the descriptor type in the high byte and the index in the low one:
    // configuration 1 is 0x0201. A negative result is a libusb error, otherwise the number of
    // bytes received, to which the buffer is trimmed.
    const int result = libusb_control_transfer(_handle, LIBUSB_ENDPOINT_IN | LIBUSB_REQUEST_TYPE_STANDARD | LIBUSB_RECIPIENT_DEVICE,
                                               LIBUSB_REQUEST_GET_DESCRIPTOR, uint16_t((type << 8) | index), 0,
                                               reinterpret_cast<unsigned char*>(descriptor.data()), uint16_t(length),
                                               kDescriptorTimeoutMsecs);
    if (result < 0) {
        descriptor.clear();
        return false;
    }
    descriptor.resize(result);
    return true;
}

bool MorvikLibusbDfuTransport::deviceDescriptor(QByteArray& descriptor)
{
    return _descriptor(LIBUSB_DT_DEVICE, 0, 18, descriptor);
}

bool MorvikLibusbDfuTransport::configurationDescriptor(int index, QByteArray& descriptor)
{
    return _descriptor(LIBUSB_DT_CONFIG, uint8_t(index), 512, descriptor);
}

bool MorvikLibusbDfuTransport::controlOut(uint8_t request, uint16_t value, const QByteArray& data, int timeoutMsecs)
{
    if (!_handle) {
        return false;
    }
    // libusb takes a non-const buffer for both directions, hence the copy.
    QByteArray copy = data;
    const int result = libusb_control_transfer(_handle, 0x21, request, value, uint16_t(_interface),
                                               reinterpret_cast<unsigned char*>(copy.data()), uint16_t(copy.size()),
                                               static_cast<unsigned int>(timeoutMsecs));
    // A negative error code and a short transfer both differ from the size, so only a full send
    // counts as success.
    return result == copy.size();
}

bool MorvikLibusbDfuTransport::controlIn(uint8_t request, uint16_t value, int length, QByteArray& data, int timeoutMsecs)
{
    if (!_handle) {
        return false;
    }
    data.resize(length);
    const int result = libusb_control_transfer(_handle, 0xA1, request, value, uint16_t(_interface),
                                               reinterpret_cast<unsigned char*>(data.data()), uint16_t(length),
                                               static_cast<unsigned int>(timeoutMsecs));
    if (result < 0) {
        data.clear();
        return false;
    }
    // A short answer still returns true, with fewer bytes than asked for;
    // MorvikDfuProtocol::_status() therefore tests the size itself.
    data.resize(result);
    return true;
}
