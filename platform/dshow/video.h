#pragma once

// Video renderers, the DV filters and the renderer's video window, as the programs name them.

#include "platform/dshow/graph.h"

// The window a video renderer shows its pictures in: the newest picture stretched to its client
// area. It starts hidden, as a top-level window of the video's size.
struct IVideoWindow : IUnknown {
    // The parent window (0: none, a top-level window again).
    virtual HRESULT put_Owner(OAHWND owner) = 0;
    virtual HRESULT get_Owner(OAHWND* owner) = 0;
    // The window that receives the video window's mouse and key messages, posted with their
    // parameters unchanged (0: none).
    virtual HRESULT put_MessageDrain(OAHWND drain) = 0;
    virtual HRESULT get_MessageDrain(OAHWND* drain) = 0;
    // WS_DISABLED, scroll bars, minimised and maximised are refused (E_INVALIDARG); visibility
    // stays as put_Visible left it.
    virtual HRESULT put_WindowStyle(LONG style) = 0;
    virtual HRESULT get_WindowStyle(LONG* style) = 0;
    // Any value but OAFALSE shows the window; the getter answers OATRUE or OAFALSE.
    virtual HRESULT put_Visible(LONG visible) = 0;
    virtual HRESULT get_Visible(LONG* visible) = 0;
    // The window's rectangle, in its parent's client coordinates (the screen's for a top-level
    // window). Widths and heights below 1 are refused.
    virtual HRESULT put_Left(LONG left) = 0;
    virtual HRESULT get_Left(LONG* left) = 0;
    virtual HRESULT put_Top(LONG top) = 0;
    virtual HRESULT get_Top(LONG* top) = 0;
    virtual HRESULT put_Width(LONG width) = 0;
    virtual HRESULT get_Width(LONG* width) = 0;
    virtual HRESULT put_Height(LONG height) = 0;
    virtual HRESULT get_Height(LONG* height) = 0;

protected:
    ~IVideoWindow() = default;
};
PLATFORM_INTERFACE_ID(IVideoWindow)

// Deinterlacing of the Video Mixing Renderer 9. With the bob preference, and no mode chosen, it
// shows each picture with its first field (the top row and every second one) line-doubled.
struct IVMRDeinterlaceControl9 : IUnknown {
    // `stream` 0xFFFFFFFF means every stream (the renderer has one, stream 0). GUID_NULL as the
    // mode turns deinterlacing off; no other mode is offered (E_INVALIDARG).
    virtual HRESULT SetDeinterlaceMode(DWORD stream, GUID* mode) = 0;
    // S_FALSE with GUID_NULL while no mode was chosen.
    virtual HRESULT GetDeinterlaceMode(DWORD stream, GUID* mode) = 0;
    virtual HRESULT SetDeinterlacePrefs(DWORD preferences) = 0;
    virtual HRESULT GetDeinterlacePrefs(DWORD* preferences) = 0;

protected:
    ~IVMRDeinterlaceControl9() = default;
};
PLATFORM_INTERFACE_ID(IVMRDeinterlaceControl9)

constexpr DWORD DeinterlacePref9_NextBest = 0x01;
constexpr DWORD DeinterlacePref9_BOB = 0x02;
constexpr DWORD DeinterlacePref9_Weave = 0x04;
constexpr DWORD DeinterlacePref9_Mask = 0x07;

extern PLATFORM_API const CLSID CLSID_VideoRenderer;
extern PLATFORM_API const CLSID CLSID_VideoMixingRenderer9;
extern PLATFORM_API const CLSID CLSID_DVSplitter;
extern PLATFORM_API const CLSID CLSID_DVVideoCodec;
