#pragma once

// Video renderers, the DV filters and the renderer's video window, as the programs name them.

#include "platform/dshow/graph.h"

// The window a video renderer shows its pictures in.
struct IVideoWindow : IUnknown {
    virtual HRESULT put_Owner(OAHWND owner) = 0;
    // The window that receives the video window's mouse and key messages.
    virtual HRESULT put_MessageDrain(OAHWND drain) = 0;
    virtual HRESULT put_WindowStyle(LONG style) = 0;
    virtual HRESULT put_Visible(LONG visible) = 0;
    virtual HRESULT put_Left(LONG left) = 0;
    virtual HRESULT put_Top(LONG top) = 0;
    virtual HRESULT put_Width(LONG width) = 0;
    virtual HRESULT put_Height(LONG height) = 0;

protected:
    ~IVideoWindow() = default;
};
PLATFORM_INTERFACE_ID(IVideoWindow)

// Deinterlacing of the Video Mixing Renderer 9.
struct IVMRDeinterlaceControl9 : IUnknown {
    // `stream` 0xFFFFFFFF means every stream; GUID_NULL as the mode turns deinterlacing off.
    virtual HRESULT SetDeinterlaceMode(DWORD stream, GUID* mode) = 0;
    virtual HRESULT SetDeinterlacePrefs(DWORD preferences) = 0;

protected:
    ~IVMRDeinterlaceControl9() = default;
};
PLATFORM_INTERFACE_ID(IVMRDeinterlaceControl9)

constexpr DWORD DeinterlacePref9_NextBest = 0x01;
constexpr DWORD DeinterlacePref9_BOB = 0x02;
constexpr DWORD DeinterlacePref9_Weave = 0x04;

extern PLATFORM_API const CLSID CLSID_VideoRenderer;
extern PLATFORM_API const CLSID CLSID_VideoMixingRenderer9;
extern PLATFORM_API const CLSID CLSID_DVSplitter;
extern PLATFORM_API const CLSID CLSID_DVVideoCodec;
