#pragma once

#include "cancelled.h"
#include "exporter.h"
#include "writers.h"

namespace exchange {

// The format's writer with a count of the records written, for the progress, and a stop when asked.
class WatchedWriter : public Writer {
public:
    WatchedWriter(Writer& inner, const ExportOptions& options) : m_inner(inner), m_options(options) {}
    void add(const Row& row) override
    {
        step();
        m_inner.add(row);
    }
    WriteReport finish() override { return m_inner.finish(); }
    bool formatsPieces() const override { return m_inner.formatsPieces(); }
    void format(const Row& row, std::string& text) override
    {
        // On the reading threads: once stopped, the rest is not worth making.
        if (!stopped())
            m_inner.format(row, text);
    }
    void addFormatted(std::string_view text) override
    {
        step();
        m_inner.addFormatted(text);
    }
    bool stopped() const { return m_options.cancelRequested && m_options.cancelRequested(); }

private:
    static constexpr qint64 kProgressEvery = 50000;
    static constexpr qint64 kCancelEvery = 512;
    void step()
    {
        ++m_written;
        if (m_written % kCancelEvery == 0 && stopped())
            throw Cancelled();
        if (m_options.progress && m_written % kProgressEvery == 0)
            m_options.progress(m_written);
    }
    Writer& m_inner;
    const ExportOptions& m_options;
    qint64 m_written = 0;
};

} // namespace exchange
