#pragma once

#include "ImageItem.h"
#include "KenBurnsConfig.h"

#include <coroutine>
#include <memory>
#include <QAbstractAnimation>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QtQml/qqmlregistration.h>
#include <utility>
#include <vector>

namespace glimmora {

class UploadedPicture;

// A linear 0 -> 1 progress driven by the toolkit's animation clock. A run can be awaited: the waiter learns
// whether the run reached 1 (true) or was stopped, reset or destroyed first (false). A waiter that gets
// false must not touch anything, since whoever stopped the run owns what the run was about.
class AnimationController : public QObject
{
    Q_OBJECT

public:
    explicit AnimationController(int durationMs, QObject* parent = nullptr);
    ~AnimationController() override;

    [[nodiscard]] double value() const { return m_value; }
    [[nodiscard]] int duration() const { return m_durationMs; }
    // Takes effect at the next forward().
    void setDuration(int durationMs);
    [[nodiscard]] bool isAnimating() const { return m_driver.state() == QAbstractAnimation::Running; }

    // Runs from `from` to 1 in the share of the duration that is left.
    void forward(double from = 0.0);
    // Runs on from the present value.
    void resume() { forward(m_value); }
    // Freezes the value where it is.
    void stop();
    // Stops and goes back to 0.
    void reset();

    class EndAwaiter
    {
    public:
        explicit EndAwaiter(AnimationController* controller)
            : m_controller(controller)
        { }
        bool await_ready() noexcept;
        void await_suspend(std::coroutine_handle<> waiter);
        [[nodiscard]] bool await_resume() const noexcept { return m_completed; }

    private:
        friend class AnimationController;
        AnimationController* m_controller;
        bool m_completed = false;
    };
    // co_await controller.ended(): the outcome of the run that is going (or of the last one if none is).
    [[nodiscard]] EndAwaiter ended() { return EndAwaiter(this); }

Q_SIGNALS:
    void valueChanged(double value);

private:
    class Driver : public QAbstractAnimation
    {
    public:
        explicit Driver(AnimationController* owner)
            : m_owner(owner)
        { }
        int duration() const override { return m_runMs; }
        void updateCurrentTime(int currentTime) override;
        int m_runMs = 0;

    private:
        AnimationController* m_owner;
    };

    void setValue(double value);
    void finishRun(bool completed);

    int m_durationMs;
    double m_value = 0.0;
    double m_runFrom = 0.0;
    bool m_lastCompleted = false;
    bool m_stopping = false;
    Driver m_driver;
    std::vector<std::pair<std::coroutine_handle<>, EndAwaiter*>> m_waiters;
};

// One prepared picture: its item, the local file it is read from, its motion and its decoded picture. The
// decoded picture is handed to the view once, which drops it when it is on the GPU; the file stays to decode
// it again if the GPU copy is lost.
class SlideItem : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the slideshow")
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool undecodable READ isUndecodable CONSTANT)
    Q_PROPERTY(QString file READ fileName CONSTANT)
    Q_PROPERTY(bool isCloud READ isCloud CONSTANT)
    Q_PROPERTY(QString uniqueKey READ uniqueKey CONSTANT)
    Q_PROPERTY(bool sourceIsNsfw READ sourceIsNsfw CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    // The day the picture was taken, in words; empty when unknown.
    Q_PROPERTY(QString dateTaken MEMBER dateTaken CONSTANT)
    Q_PROPERTY(QPointF beginAlignment READ beginAlignment CONSTANT)
    Q_PROPERTY(QPointF endAlignment READ endAlignment CONSTANT)
    Q_PROPERTY(double startScale READ startScale CONSTANT)
    Q_PROPERTY(double endScale READ endScale CONSTANT)

public:
    SlideItem(ImageItemPtr item, QString file, KenBurnsConfig kenBurns, int controllerDurationMs,
        QImage image, std::optional<QString> decodeError);
    // Disposes the slide if that has not happened yet.
    ~SlideItem() override;

    // Releases the controller (stopping it first). Nothing else: the file and the item are not ours.
    void dispose();

    ImageItemPtr item;
    QString file;
    KenBurnsConfig kenBurns;
    std::unique_ptr<AnimationController> controller;
    QImage image;
    // The picture's small blurred copy for showing it whole (see makeBackdrop); kept for the slide's life,
    // null when the setting was off as it was prepared.
    QImage backdrop;
    // The picture already in a texture of the window that shows it, in place of `image`; taken by the view.
    std::shared_ptr<UploadedPicture> uploaded;
    // Kept when `image` has been handed over.
    QSize pictureSize;
    qint64 pictureKey = 0;
    bool undecodable = false;
    QString decodeError;
    QString dateTaken;
    // The state's clean-up of an undecodable picture runs once per slide.
    bool undecodableHandled = false;

    [[nodiscard]] double progress() const { return controller ? controller->value() : 0.0; }
    // The decoded picture, once: later calls get a null image until restorePicture().
    [[nodiscard]] QImage takePicture() { return std::exchange(image, QImage()); }
    void restorePicture(QImage picture) { image = std::move(picture); }
    [[nodiscard]] bool isUndecodable() const { return undecodable; }
    [[nodiscard]] QString fileName() const { return file; }
    [[nodiscard]] bool isCloud() const { return item && !item->isLocal(); }
    [[nodiscard]] QString uniqueKey() const { return item ? item->uniqueKey() : QString(); }
    [[nodiscard]] bool sourceIsNsfw() const { return item && item->sourceIsNsfw; }
    [[nodiscard]] QString title() const { return item ? item->title() : QString(); }
    [[nodiscard]] QPointF beginAlignment() const { return kenBurns.beginAlignment; }
    [[nodiscard]] QPointF endAlignment() const { return kenBurns.endAlignment; }
    [[nodiscard]] double startScale() const { return kenBurns.startScale; }
    [[nodiscard]] double endScale() const { return kenBurns.endScale; }

    // Slides alive, made and disposed in this process; tests and the soak check that none leaks or is
    // disposed twice.
    [[nodiscard]] static int liveCount();
    [[nodiscard]] static int createdCount();
    [[nodiscard]] static int disposeCount();

Q_SIGNALS:
    void progressChanged();

private:
    bool m_disposed = false;
};

using SlidePtr = std::unique_ptr<SlideItem>;

} // namespace glimmora
