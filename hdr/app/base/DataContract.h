// A named value as archives see it: the settings archive here and the XML
// archive of preset files read and write through the same contract. A writing
// contract holds a copy of the value, a reading one (T&) refers to the
// variable to fill.
#pragma once

#include <QString>

namespace DataContractConstants {
enum ContractType { Default = 0 };
enum Flag { Required = 0x1 };
} // namespace DataContractConstants

struct DataContractAttributes
{
    int m_flags = 0;
    QString m_name;
    QString m_namespace;

    bool isRequired() const { return (m_flags & DataContractConstants::Required) != 0; }
};

template <int ContractType, typename T>
class DataContract
{
public:
    DataContract(DataContractAttributes const& attributes, T const& value) : m_attributes(attributes), m_value(value)
    {
    }

    DataContractAttributes const& attributes() const { return m_attributes; }
    T const& value() const { return m_value; }

private:
    DataContractAttributes m_attributes;
    T m_value;
};

template <int ContractType, typename T>
class DataContract<ContractType, T&>
{
public:
    DataContract(DataContractAttributes const& attributes, T& value) : m_attributes(attributes), m_value(value) {}

    DataContractAttributes const& attributes() const { return m_attributes; }
    T& value() const { return m_value; }

private:
    DataContractAttributes m_attributes;
    T& m_value;
};

struct DataConstractHelper
{
    // A writing contract, optional (flags 0), without a namespace.
    template <typename T>
    static DataContract<DataContractConstants::Default, T> create(QString const& name, T const& value)
    {
        DataContractAttributes attributes;
        attributes.m_name = name;
        return DataContract<DataContractConstants::Default, T>(attributes, value);
    }
};
