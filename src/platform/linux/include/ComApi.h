#pragma once
// The COM, automation and firewall declarations that the tool uses, as the Linux
// stand-in provides them. Names, argument types and results follow the Windows
// SDK so that the same logic compiles against <netfw.h>; only the subset that the
// tool and the simulated firewall use is declared, in the SDK's order, and the
// vtable layout is ours (no binary compatibility).

#include <cstdint>

using HRESULT = std::int32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using BOOL = int;
using OLECHAR = wchar_t;
using BSTR = OLECHAR*;
using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
inline constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106);

// The calling convention of interface methods: the platform's default here.
#define STDMETHODCALLTYPE

#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
bool operator==(const GUID& a, const GUID& b);

enum COINIT : DWORD { COINIT_MULTITHREADED = 0x0, COINIT_APARTMENTTHREADED = 0x2 };
enum CLSCTX : DWORD { CLSCTX_INPROC_SERVER = 0x1 };

enum VARENUM : VARTYPE { VT_EMPTY = 0, VT_I4 = 3, VT_BSTR = 8, VT_DISPATCH = 9, VT_UNKNOWN = 13 };

enum NET_FW_RULE_DIRECTION { NET_FW_RULE_DIR_IN = 1, NET_FW_RULE_DIR_OUT = 2 };
enum NET_FW_ACTION { NET_FW_ACTION_BLOCK = 0, NET_FW_ACTION_ALLOW = 1 };
enum NET_FW_IP_PROTOCOL { NET_FW_IP_PROTOCOL_TCP = 6, NET_FW_IP_PROTOCOL_UDP = 17 };
enum NET_FW_MODIFY_STATE {
    NET_FW_MODIFY_STATE_OK = 0,
    NET_FW_MODIFY_STATE_GP_OVERRIDE = 1,
    NET_FW_MODIFY_STATE_INBOUND_BLOCKED = 2
};
enum NET_FW_PROFILE_TYPE2 {
    NET_FW_PROFILE2_DOMAIN = 0x1,
    NET_FW_PROFILE2_PRIVATE = 0x2,
    NET_FW_PROFILE2_PUBLIC = 0x4,
    NET_FW_PROFILE2_ALL = 0x7FFFFFFF
};

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// What makes the objects of a class (CoGetClassObject).
struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

// Automation dispatch is not used by the tool; the interface exists so that
// rule elements arrive as VT_DISPATCH, as they do on Windows.
struct IDispatch : IUnknown {
protected:
    ~IDispatch() = default;
};

struct VARIANT {
    VARTYPE vt;
    union {
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
    };
};

struct IEnumVARIANT : IUnknown {
    virtual HRESULT Next(ULONG count, VARIANT* elements, ULONG* fetched) = 0;

protected:
    ~IEnumVARIANT() = default;
};

struct INetFwRule : IDispatch {
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT get_Description(BSTR* description) = 0;
    virtual HRESULT put_Description(BSTR description) = 0;
    virtual HRESULT get_ApplicationName(BSTR* application) = 0;
    virtual HRESULT put_ApplicationName(BSTR application) = 0;
    virtual HRESULT get_ServiceName(BSTR* service) = 0;
    virtual HRESULT put_ServiceName(BSTR service) = 0;
    virtual HRESULT get_Protocol(LONG* protocol) = 0;
    virtual HRESULT put_Protocol(LONG protocol) = 0;
    virtual HRESULT get_LocalPorts(BSTR* ports) = 0;
    virtual HRESULT put_LocalPorts(BSTR ports) = 0;
    virtual HRESULT get_RemotePorts(BSTR* ports) = 0;
    virtual HRESULT put_RemotePorts(BSTR ports) = 0;
    virtual HRESULT get_LocalAddresses(BSTR* addresses) = 0;
    virtual HRESULT put_LocalAddresses(BSTR addresses) = 0;
    virtual HRESULT get_RemoteAddresses(BSTR* addresses) = 0;
    virtual HRESULT put_RemoteAddresses(BSTR addresses) = 0;
    virtual HRESULT get_Direction(NET_FW_RULE_DIRECTION* direction) = 0;
    virtual HRESULT put_Direction(NET_FW_RULE_DIRECTION direction) = 0;
    virtual HRESULT get_InterfaceTypes(BSTR* types) = 0;
    virtual HRESULT put_InterfaceTypes(BSTR types) = 0;
    virtual HRESULT get_Enabled(VARIANT_BOOL* enabled) = 0;
    virtual HRESULT put_Enabled(VARIANT_BOOL enabled) = 0;
    virtual HRESULT get_Grouping(BSTR* grouping) = 0;
    virtual HRESULT put_Grouping(BSTR grouping) = 0;
    virtual HRESULT get_Profiles(LONG* profiles) = 0;
    virtual HRESULT put_Profiles(LONG profiles) = 0;
    virtual HRESULT get_EdgeTraversal(VARIANT_BOOL* traversal) = 0;
    virtual HRESULT put_EdgeTraversal(VARIANT_BOOL traversal) = 0;
    virtual HRESULT get_Action(NET_FW_ACTION* action) = 0;
    virtual HRESULT put_Action(NET_FW_ACTION action) = 0;

protected:
    ~INetFwRule() = default;
};

struct INetFwRules : IDispatch {
    virtual HRESULT get_Count(LONG* count) = 0;
    virtual HRESULT Add(INetFwRule* rule) = 0;
    virtual HRESULT Remove(BSTR name) = 0;
    virtual HRESULT get__NewEnum(IUnknown** enumerator) = 0;

protected:
    ~INetFwRules() = default;
};

struct INetFwPolicy2 : IDispatch {
    virtual HRESULT get_Rules(INetFwRules** rules) = 0;
    virtual HRESULT get_LocalPolicyModifyState(NET_FW_MODIFY_STATE* state) = 0;

protected:
    ~INetFwPolicy2() = default;
};

extern const IID IID_IUnknown;
extern const IID IID_IDispatch;
extern const IID IID_IClassFactory;
extern const IID IID_IEnumVARIANT;
extern const IID IID_INetFwRule;
extern const IID IID_INetFwRules;
extern const IID IID_INetFwPolicy2;
extern const CLSID CLSID_NetFwPolicy2;
extern const CLSID CLSID_NetFwRule;

HRESULT CoInitializeEx(void* reserved, DWORD mode);
void CoUninitialize();
// The class object of a class of the simulated firewall; reserved is the
// remote server's information, which must be null.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID iid, void** object);
// The class object's CreateInstance, as COM makes an object.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);

BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);

void VariantInit(VARIANT* variant);
HRESULT VariantClear(VARIANT* variant);

// The interface id of T, for QueryInterface (the Windows build uses __uuidof).
template <class T> const IID& IidOf();
template <> inline const IID& IidOf<IUnknown>() { return IID_IUnknown; }
template <> inline const IID& IidOf<IDispatch>() { return IID_IDispatch; }
template <> inline const IID& IidOf<IClassFactory>() { return IID_IClassFactory; }
template <> inline const IID& IidOf<IEnumVARIANT>() { return IID_IEnumVARIANT; }
template <> inline const IID& IidOf<INetFwRule>() { return IID_INetFwRule; }
template <> inline const IID& IidOf<INetFwRules>() { return IID_INetFwRules; }
template <> inline const IID& IidOf<INetFwPolicy2>() { return IID_INetFwPolicy2; }
