#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <QByteArray>
#include <QCoreApplication>
#include <QtGlobal>

namespace glimmora::fuzz {

// Once per run: an application object for the Qt classes that want one, and no log output. Every
// rejected input logs a line, which would drown libFuzzer's own report and slow each run tenfold.
inline void initialise(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", qPrintable(text));
            std::abort();
        }
    });
}

// A copy, so the text has Qt's usual terminating zero and the input buffer stays the fuzzer's.
inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

} // namespace glimmora::fuzz

#define GLIMMORA_FUZZ_INITIALISE                                                                             \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)                                             \
    {                                                                                                        \
        glimmora::fuzz::initialise(argc, argv);                                                              \
        return 0;                                                                                            \
    }
