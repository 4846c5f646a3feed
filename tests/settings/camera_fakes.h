/*
 * Tests set the flags before a call and read the lists afterwards, which hold the arguments in
 * call order. Opening can wait for the released signal, then either throws or records the capture
 * and hands out a numbered track. A track reports its stop and dispose back to the camera that
 * made it, so the lists cover all of that camera's tracks together.
 */
#pragma once
// A stand-in camera for the video tab's tests: tracks that paint a coloured frame, a held open to
// play a slow camera, and a record of what was opened, retargeted, applied, stopped and disposed.
#include <QColor>
#include <QObject>
#include <qcoro/qcorosignal.h>

#include <memory>
#include <stdexcept>

#include "core/settings/camera_preview.h"

namespace settingstest {

class FakeCamera final : public QObject, public user_settings::CameraSource
{
    Q_OBJECT
public:
    class Track final : public user_settings::PreviewTrack
    {
    public:
        Track(FakeCamera &camera, QString id, voice::CameraCapture capture)
            : m_camera(&camera), m_id(std::move(id)), m_capture(std::move(capture))
        {
            // A QImage made from a size has undefined pixels until it is filled.
            m_frame = QImage(320, 180, QImage::Format_RGB32);
            m_frame.fill(QColor(0xFF3A7BD5));
        }
        QString trackId() const override { return m_id; }
        voice::CameraCapture capture() const override { return m_capture; }
        QImage frame() const override { return m_frame; }
        QCoro::Task<> stop() override
        {
            // A shared track can outlive the camera; the QPointer is then null and the call
            // records nothing.
            if (m_camera)
                m_camera->stopped << m_id;
            co_return;
        }
        QCoro::Task<> dispose() override
        {
            if (m_camera)
                m_camera->disposed << m_id;
            co_return;
        }
        void retargeted(voice::CameraCapture capture) { m_capture = std::move(capture); }

    private:
        QPointer<FakeCamera> m_camera;
        QString m_id;
        voice::CameraCapture m_capture;
        QImage m_frame;
    };

    bool supported = true;
    bool supportFails = false; // the plug-in's answer about effects fails
    bool failOpen = false;
    bool holdOpen = false;
    QList<voice::CameraCapture> opened;
    QStringList stopped;
    QStringList disposed;
    QStringList viewed;
    // A retarget without a device adds an empty optional, so the list size still equals the number
    // of calls.
    QList<std::optional<QString>> retargets;
    QList<QPair<QString, QString>> applied; // track id, mode

    void release() { Q_EMIT released(); }

    // The hold is tested once, on entry, and a release sent before that is not remembered. One
    // release wakes all waiting opens. failOpen is read after the wait, so a test can turn a held
    // open into a failure.
    QCoro::Task<std::shared_ptr<user_settings::PreviewTrack>> open(voice::CameraCapture capture) override
    {
        if (holdOpen)
            co_await qCoro(this, &FakeCamera::released);
        if (failOpen)
            throw std::runtime_error("NotReadableError: no camera");
        opened << capture;
        // The id uses the size after the append: the first success is cam-track-1. A failed open
        // uses up no number.
        co_return std::make_shared<Track>(*this, QStringLiteral("cam-track-%1").arg(opened.size()), capture);
    }
    std::shared_ptr<user_settings::PreviewTrack> view(const QString &trackId) override
    {
        viewed << trackId;
        return std::make_shared<Track>(*this, trackId, voice::CameraCapture{});
    }
    QCoro::Task<> retarget(std::shared_ptr<user_settings::PreviewTrack> track, std::optional<QString> deviceId,
                           voice::CameraPosition position) override
    {
        retargets << deviceId;
        voice::CameraCapture capture = track->capture();
        capture.deviceId = deviceId;
        capture.position = position;
        // The cast is unchecked, so only tracks made by this fake may be passed in.
        static_cast<Track *>(track.get())->retargeted(capture);
        co_return;
    }
    QCoro::Task<bool> effectsSupported() override
    {
        if (supportFails)
            throw std::runtime_error("no effects plug-in");
        const bool answer = supported;
        co_return answer;
    }
    QCoro::Task<bool> applyEffect(QString trackId, voice::BackgroundEffect effect) override
    {
        applied << qMakePair(trackId, effect.mode);
        co_return true;
    }

Q_SIGNALS:
    void released();
};

} // namespace settingstest
