#pragma once

// A device that hands out at most `step` bytes a read, so that every chunk
// boundary of a reader falls everywhere once. Used by the file readers' test
// and their fuzz target.

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace kolvar::testing {

class TrickleDevice final : public QIODevice
{
public:
    TrickleDevice(QByteArray data, qint64 step) : m_data(std::move(data)), m_step(step)
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *out, qint64 maxSize) override
    {
        const qint64 n = std::min({maxSize, m_step, qint64(m_data.size()) - m_pos});
        if (n <= 0)
            return -1;
        std::memcpy(out, m_data.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_step;
    qint64 m_pos = 0;
};

} // namespace kolvar::testing
