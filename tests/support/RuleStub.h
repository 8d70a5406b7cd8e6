#pragma once
// A rule object for a test's own fake firewall: every property answers
// Unset, so that a fake spells out only the calls it stands for. Base is
// INetFwRule, or a class over it that gives the IUnknown part.

#include "platform/Com.h"

template <class Base, HRESULT Unset>
class RuleStub : public Base {
public:
    HRESULT get_Name(BSTR*) override { return Unset; }
    HRESULT put_Name(BSTR) override { return Unset; }
    HRESULT get_Description(BSTR*) override { return Unset; }
    HRESULT put_Description(BSTR) override { return Unset; }
    HRESULT get_ApplicationName(BSTR*) override { return Unset; }
    HRESULT put_ApplicationName(BSTR) override { return Unset; }
    HRESULT get_ServiceName(BSTR*) override { return Unset; }
    HRESULT put_ServiceName(BSTR) override { return Unset; }
    HRESULT get_Protocol(LONG*) override { return Unset; }
    HRESULT put_Protocol(LONG) override { return Unset; }
    HRESULT get_LocalPorts(BSTR*) override { return Unset; }
    HRESULT put_LocalPorts(BSTR) override { return Unset; }
    HRESULT get_RemotePorts(BSTR*) override { return Unset; }
    HRESULT put_RemotePorts(BSTR) override { return Unset; }
    HRESULT get_LocalAddresses(BSTR*) override { return Unset; }
    HRESULT put_LocalAddresses(BSTR) override { return Unset; }
    HRESULT get_RemoteAddresses(BSTR*) override { return Unset; }
    HRESULT put_RemoteAddresses(BSTR) override { return Unset; }
    HRESULT get_Direction(NET_FW_RULE_DIRECTION*) override { return Unset; }
    HRESULT put_Direction(NET_FW_RULE_DIRECTION) override { return Unset; }
    HRESULT get_InterfaceTypes(BSTR*) override { return Unset; }
    HRESULT put_InterfaceTypes(BSTR) override { return Unset; }
    HRESULT get_Enabled(VARIANT_BOOL*) override { return Unset; }
    HRESULT put_Enabled(VARIANT_BOOL) override { return Unset; }
    HRESULT get_Grouping(BSTR*) override { return Unset; }
    HRESULT put_Grouping(BSTR) override { return Unset; }
    HRESULT get_Profiles(LONG*) override { return Unset; }
    HRESULT put_Profiles(LONG) override { return Unset; }
    HRESULT get_EdgeTraversal(VARIANT_BOOL*) override { return Unset; }
    HRESULT put_EdgeTraversal(VARIANT_BOOL) override { return Unset; }
    HRESULT get_Action(NET_FW_ACTION*) override { return Unset; }
    HRESULT put_Action(NET_FW_ACTION) override { return Unset; }
};
