#pragma once

#include "SlideDecoder.h"

#include <cstdint>
#include <memory>
#include <QImage>
#include <QSize>
#include <vector>

class QOffscreenSurface;
class QOpenGLContext;

namespace glimmora {

// A decoded picture already in a texture of a window's OpenGL context group: the whole storage, one level.
// Belongs to its slide until the window's pool takes the texture; one never taken is handed to the render
// thread to delete.
class UploadedPicture
{
public:
    UploadedPicture(unsigned texture, QSize size, bool alpha, quint64 group);
    ~UploadedPicture();
    UploadedPicture(const UploadedPicture&) = delete;
    UploadedPicture& operator=(const UploadedPicture&) = delete;

    [[nodiscard]] QSize size() const { return m_size; }
    [[nodiscard]] bool hasAlpha() const { return m_alpha; }
    // Which publication of a context group the texture belongs to (see PictureUploads::publish).
    [[nodiscard]] quint64 group() const { return m_group; }
    // The texture name; this object no longer deletes it.
    [[nodiscard]] unsigned take() { return std::exchange(m_texture, 0U); }

private:
    unsigned m_texture;
    QSize m_size;
    bool m_alpha;
    quint64 m_group;
};

// Lets the worker thread that decodes a picture put it into a texture of the window that will show it, as
// the rows come where the decode gives them so, else at the end. Each band's memory goes back to the system
// as it is copied, so a picture about to be shown is never held twice, and the render thread neither
// allocates nor copies it at the slide change.
class PictureUploads
{
public:
    // Render thread, with `shared` current: worker threads may upload into its context group, through
    // contexts of their own on `surface`, until withdraw(). Returns the publication's token.
    static quint64 publish(QOpenGLContext* shared, QOffscreenSurface* surface);
    // Before `shared` or `surface` goes: waits for an upload under way. Textures uploaded for `token` can no
    // longer be taken.
    static void withdraw(quint64 token);

    // Render thread, with the group of `token` current: the textures of pictures dropped before being
    // taken, to delete. Those of earlier publications are forgotten.
    static std::vector<unsigned> orphans(quint64 token);
    static void orphan(unsigned texture, quint64 group);
};

// One picture's upload, on the worker thread that decodes it; holds the published context group (see
// PictureUploads) from begin() to its end.
class PictureUpload : public RowSink
{
public:
    PictureUpload();
    ~PictureUpload() override;
    PictureUpload(const PictureUpload&) = delete;
    PictureUpload& operator=(const PictureUpload&) = delete;

    // A texture of `size` to fill; false when nothing is published or it cannot be made.
    bool begin(QSize size) override;
    void rowsDone(const QImage& picture, int rows) override;
    [[nodiscard]] bool begun() const { return m_context != nullptr; }
    // The whole of `picture` in the texture, which is returned, and the picture left null. Null, with the
    // picture untouched, when there is no texture for it; null, with the picture gone, should the upload fail
    // halfway.
    std::shared_ptr<UploadedPicture> finish(QImage& picture);

private:
    void put(const QImage& picture, int from, int to);
    // Lets the context group go, with the texture unless it was handed over.
    void end();

    struct Context;
    std::unique_ptr<Context> m_context;
    QSize m_size;
    int m_uploaded = 0; // rows in the texture
    std::uintptr_t m_discardedTo = 0; // the picture's memory below has gone
    bool m_failed = false;
};

// A picture decoded the way a slide shows it (see decodePicture), already in a texture where a window has
// published its context group; its image is null then, or should the upload have failed halfway.
struct PreparedPicture
{
    DecodedPicture decoded;
    std::shared_ptr<UploadedPicture> uploaded;
    QSize size;
    qint64 key = 0; // the decoded image's cache key
};
[[nodiscard]] PreparedPicture preparePicture(const QString& file, DecodeUrgency urgency, bool withBackdrop);

} // namespace glimmora
