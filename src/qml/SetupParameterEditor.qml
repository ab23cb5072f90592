import Vantora.Controls 1.0

// The parameter editor as a page of the setup view.
ParameterEditor { }
