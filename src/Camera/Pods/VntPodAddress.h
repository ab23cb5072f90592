#pragma once

#include <QString>

// Checks an address the operator typed for a pod (a setting of the General
// settings page) before a connection is tried with it, so that an empty or
// mistyped address is explained in the window instead of being retried in
// silence or looked up as a host name.
namespace VntPodAddress
{
    // True for an IPv4 or IPv6 address or a host name (letters, digits and
    // hyphens in dot-separated labels). Digits and dots that are not four
    // numbers up to 255 ("192.168.1", "300.1.1.1") and an address with a
    // port ("10.0.0.5:2000") are not.
    bool isValid(const QString& host);

    // Empty when host (surrounding spaces ignored) is valid; otherwise a
    // message for the operator naming the pod, the address and the setting
    // (its description on the settings page) where it is corrected.
    QString problem(const QString& host, const QString& podName, const QString& settingName);
}
